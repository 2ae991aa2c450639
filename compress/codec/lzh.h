// The LZH method: LZ77 over a 4096-byte window, symbols coded with an adaptive Huffman model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compress/codec/frame.h"

namespace presetup {

// Expands until DestSize bytes exist (a last match may run up to 59 bytes past it).
void ExpandLZH(TCodecFrame& frame, Longint DestSize);

// Appends the LZH code of data to out.
void EncodeLZH(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace presetup
