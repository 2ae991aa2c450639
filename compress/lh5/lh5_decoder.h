// The LH5 method: LZ77 over an 8192-byte window, coded in blocks of static Huffman codes.
#pragma once

#include "compress/codec/frame.h"

namespace presetup {

// Expands until expectedSize bytes exist (a last match may run up to 255 bytes past it).
void ExpandLH5(TCodecFrame& frame, Longint expectedSize);

}  // namespace presetup
