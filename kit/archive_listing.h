// presetup-kit list: the entries of an archive, a blob of archives or an installer, as a table
// or as JSON.
#pragma once

#include <string>

namespace presetup::kit {

struct TListStyle {
  bool Json = false;
  bool NamesOnly = false;  // one name a line, nothing else
  bool Verbose = false;    // each entry's data offset, each archive's id and end
  bool Quiet = false;      // no warnings
};

// The listing of the file named by where ("-": standard input): a table per archive and a totals
// line, or JSON. While a part of an installer is read, where names the part too, so that a
// failure escaping is reported under it.
std::string ListArchives(std::string& where, const TListStyle& style);

}  // namespace presetup::kit
