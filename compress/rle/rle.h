// The RLE method: a byte-oriented run-length code with one escape byte.
//
//   b (b != 0x94)    the literal b
//   0x94 0x00        the literal 0x94
//   0x94 n (1..255)  n - 1 more copies of the previous code's byte
//
// After any code that begins with 0x94 the previous byte is 0x94 itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compress/common/encode_stream.h"
#include "compress/common/frame.h"

namespace presetup {

constexpr uint8_t RLEEscape = 0x94;

// Expands until the source is used up, or until the frame's OutputEnd is reached.
void ExpandRLE(TCodecFrame& frame);

// Appends the RLE code of data to out. Runs of 3 to 255 equal bytes (other than 0x94) become a
// literal followed by 0x94, count; 0x94 itself is always written as 0x94 0x00.
void EncodeRLE(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
// The same code for the input of streams, read chunkBytes at a time.
void EncodeRLE(TEncodeStreams& streams, size_t chunkBytes);

}  // namespace presetup
