# The layers, enforced by the compiler. A library's headers are reached only through an include
# root of its own in the build tree, which holds nothing but a link to the library's folder; a
# target sees the roots of what it links and nothing else, so an include of a layer it may not
# use (the component reaching into the stub, the codec pieces reaching up into the component)
# fails to compile. Includes keep their full form, "compress/common/frame.h".

# presetup_include_root(TARGET PUBLIC|PRIVATE|INTERFACE FOLDER): FOLDER (relative to the source
# tree) becomes visible to TARGET, and with PUBLIC or INTERFACE to whatever links it.
function(presetup_include_root target scope folder)
  string(REPLACE "/" "_" root_name ${folder})
  set(root ${PROJECT_BINARY_DIR}/include/${root_name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT IS_SYMLINK ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} $<BUILD_INTERFACE:${root}>)
endfunction()
