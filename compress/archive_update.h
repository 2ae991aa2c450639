// Changing an archive without expanding it: entries are kept, removed or replaced, and the kept
// ones are copied as they are (their compressed data, dates and locks untouched).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "compress/archive_writer.h"
#include "platform/stream.h"

namespace presetup {

struct TArchiveUpdate {
  std::vector<TArchiveInput> Add;   // new entries; each replaces a kept one of the same name
  std::vector<std::string> Remove;  // stored names (backslash separators), compared ignoring case
  TArchiveOptions Options;          // how the added entries are written
  bool MethodGiven = false;         // else added entries take the method the archive names
};

struct TUpdateResult {
  std::vector<std::string> Added, Replaced, Removed;  // stored names
};

// Reads the archive from in and writes the changed archive to out (seekable). The added entries
// are first written to scratch and then read back through readScratch (which may return scratch
// itself). Raises Exception for a name to remove that is not in the archive, a file that holds
// more or other than one archive, and everything WriteArchive refuses; EDamagedArchive and its
// kin when the archive is damaged. Entries stay in their order, the added ones after them; empty
// files go first, as readers need.
TUpdateResult UpdateArchive(TStream& in, TStream& out, const TArchiveUpdate& update,
                            TStream& scratch, const std::function<TStream&()>& readScratch);

}  // namespace presetup
