// The compressing direction of the LH5 method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace presetup {

// Appends the lh5 bit stream of data to out. Matches never reach back before the start of data,
// so any lh5 decoder yields the same bytes whatever its window starts with. An empty input gives
// an empty stream. An input of 4 GiB or more raises EUnableToCompress.
void EncodeLH5(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// Code lengths of a Huffman code for freq[0..count), no longer than maxLength, with lengths[s] =
// 0 for every symbol of frequency 0. When two or more symbols occur the lengths form a complete
// prefix code; a single symbol gets length 1 (callers code it in the one-symbol form instead).
void MakeLH5CodeLengths(const uint32_t* freq, unsigned count, unsigned maxLength, uint8_t* lengths);

}  // namespace presetup
