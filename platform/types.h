// Basic integer types the program's interfaces are written in.
#pragma once

#include <cstdint>

namespace presetup {

// The signed 32-bit integer of the original interfaces: sizes, checksums, keys, percentages.
using Longint = int32_t;

}  // namespace presetup
