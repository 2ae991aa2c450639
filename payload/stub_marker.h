// The bytes by which presetup-kit knows a stub for one of ours: every stub flavour carries them
// (stub/main.cpp), whatever its size or platform. The kit and the tests hold them only in two
// pieces, joined at run time, so that their own files are no stubs.
#pragma once

#include <string>

#define PRESETUP_STUB_MARKER_HEAD \
  "\x7F"                          \
  "presetup stub"
#define PRESETUP_STUB_MARKER_TAIL ": payload follows the image\x1A"

namespace presetup {

inline std::string StubMarker() {
  return std::string(PRESETUP_STUB_MARKER_HEAD) + PRESETUP_STUB_MARKER_TAIL;
}

}  // namespace presetup
