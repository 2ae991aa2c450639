// What pack refuses before it writes anything: a stub that is not one of ours or is an installer
// already, and a setup archive that the stub could not expand or that holds no setup program.
#pragma once

#include "platform/stream.h"

namespace presetup::kit {

// Raises DataError unless the file carries the stub marker and no payload of its own.
void CheckStub(TStream& stub);

// Raises DataError when an entry of the setup archive does not expand as the stub expands it
// (without a key), or when neither vek_s32.exe nor vek_s16.exe lies at its top level.
void CheckSetupArchive(TStream& setup);

}  // namespace presetup::kit
