/*
 * Checks run before pack writes anything. CheckStub scans the stub for the stub marker and uses
 * ReadInstallerLayout to turn away a file that already carries a sound payload. CheckSetupArchive
 * walks the archive with TCompress, expands every entry into a null sink, and requires a top-level
 * setup program. Both rewind their stream to 0 on success, so the caller can copy it from the
 * start.
 */
#include "kit/pack_checks.h"

#include <algorithm>
#include <string>
#include <vector>

#include "compress/tcompress.h"
#include "kit/kit_cli.h"
#include "payload/payload_layout.h"
#include "payload/stub_marker.h"
#include "platform/strings.h"

namespace presetup::kit {
namespace {

// Whether the stream holds the bytes, read in blocks that overlap by the pattern's length.
bool Contains(TStream& stream, const std::string& pattern) {
  // Rewinds first so the scan covers the whole stream; the position afterwards is wherever reading
  // stopped.
  stream.SetPosition(0);
  std::string window;
  std::vector<char> block(64 * 1024);
  for (;;) {
    const int64_t got = stream.Read(block.data(), static_cast<int64_t>(block.size()));
    if (got <= 0) return false;
    window.append(block.data(), static_cast<size_t>(got));
    if (window.find(pattern) != std::string::npos) return true;
    // Keeping the last pattern-length bytes finds a match that straddles two blocks.
    if (window.size() > pattern.size()) window.erase(0, window.size() - pattern.size());
  }
}

}  // namespace

void CheckStub(TStream& stub) {
  if (!Contains(stub, StubMarker()))
    throw DataError("not a presetup stub (it lacks the marker every stub carries)");
  TInstallerLayout layout = ReadInstallerLayout(stub);
  // Only a valid marker with no layout problem counts as a payload; a damaged or absent one
  // passes.
  if (layout.HasTrailer && layout.Trailer.MarkerValid() && layout.Problem().empty())
    throw DataError("already carries a payload; give its bare stub (unpack writes it back)");
  stub.SetPosition(0);
}

void CheckSetupArchive(TStream& setup) {
  const std::string hint = " (--any-setup packs it anyway)";
  TCompress c;
  std::string current;
  bool hasSetupProgram = false;
  try {
    setup.SetPosition(0);
    c.WalkArchive(
        setup, [&](const TEntryHeader& e, const std::string& name, const std::string& compressId) {
          // Names the entry being expanded so an error can cite it; it is cleared once the entry
          // expands.
          current = name;
          if (SameTextAscii(name, kSetupProgram32Name) || SameTextAscii(name, kSetupProgram16Name))
            hasSetupProgram = true;
          TNullStream sink;
          c.ExpandStream(sink, setup, e.CompressedSize, e.ExpandedSize, e.Checksum, e.MethodIndex,
                         compressId, e.LockValue);
          current.clear();
          return true;
        });
  } catch (const std::exception& e) {
    // An empty name means the failure came while no entry was being expanded.
    const std::string where = current.empty() ? "" : current + ": ";
    throw DataError("damaged setup archive: " + where + e.what() + hint);
  }
  if (!hasSetupProgram)
    throw DataError("holds neither vek_s32.exe nor vek_s16.exe at its top level" + hint);
  setup.SetPosition(0);
}

}  // namespace presetup::kit
