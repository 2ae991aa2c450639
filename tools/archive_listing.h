// presetup-kit list: the entries of an archive, a blob of archives or an installer, as a table
// or as JSON.
#pragma once

#include <string>

namespace presetup::kit {

// The listing of the file named by where. While a part of an installer is read, where names the
// part too, so that a failure escaping is reported under it.
std::string ListArchives(std::string& where, bool json);

}  // namespace presetup::kit
