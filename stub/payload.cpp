#include "stub/payload.h"

#include "platform/int_convert.h"
#include "platform/stream.h"

namespace presetup {

bool ReadPayload(const std::string& ownFile, TPayloadState& state) {
  TPayloadStringTable table;
  try {
    TFileStream file(ownFile, TFileMode::fmOpenRead, TPathForm::Host);
    TPayloadTrailer trailer;
    if (!ReadTrailer(file, trailer) || !trailer.MarkerValid()) return false;
    table = ReadPayloadStrings(file, trailer.PayloadOffset());
  } catch (const Exception&) {
    // A file that cannot be opened or read carries no payload the program could use.
    return false;
  }
  state.PayloadStrings = table.Strings;
  state.PayloadDataStart = table.DataStart;
  state.SetupArchiveSize = StrToInt(state.PayloadStrings[kSetupSizeSlot]);
  state.DataArchiveSize = StrToInt(state.PayloadStrings[kDataSizeSlot]);
  return true;
}

}  // namespace presetup
