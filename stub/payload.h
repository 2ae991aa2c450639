// The payload state the program reads from its own file at start-up.
#pragma once

#include <cstdint>
#include <string>

#include "payload/payload_layout.h"
#include "platform/stream.h"
#include "platform/types.h"

namespace presetup {

struct TPayloadState {
  TPayloadStrings PayloadStrings;  // slot k at index k
  int64_t PayloadDataStart = 0;
  Longint SetupArchiveSize = 0;
  Longint DataArchiveSize = 0;
};

// Reads the trailer and the ten strings of the program's own file into state and converts the two
// sizes. Returns false when the file carries no payload (wrong marker, or it cannot be read at
// all): the program then ends silently. Raises EConvertError when a size is not an integer; a size
// is stored only once its own conversion succeeded.
bool ReadPayload(TStream& ownFile, TPayloadState& state);

}  // namespace presetup
