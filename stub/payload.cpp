#include "stub/payload.h"

#include "platform/int_convert.h"
#include "platform/stream.h"

namespace presetup {

bool ReadPayload(TStream& ownFile, TPayloadState& state) {
  TPayloadStringTable table;
  try {
    TPayloadTrailer trailer;
    if (!ReadTrailer(ownFile, trailer) || !trailer.MarkerValid()) return false;
    table = ReadPayloadStrings(ownFile, trailer.PayloadOffset());
  } catch (const Exception&) {
    // A file that cannot be read carries no payload the program could use.
    return false;
  }
  state.PayloadStrings = table.Strings;
  state.PayloadDataStart = table.DataStart;
  state.SetupArchiveSize = StrToInt(state.PayloadStrings[kSetupSizeSlot]);
  state.DataArchiveSize = StrToInt(state.PayloadStrings[kDataSizeSlot]);
  return true;
}

}  // namespace presetup
