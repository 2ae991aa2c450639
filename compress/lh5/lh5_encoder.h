// The compressing direction of the LH5 method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compress/common/encode_stream.h"

namespace presetup {

// Appends the lh5 bit stream of data to out. Matches never reach back before the start of data,
// so any lh5 decoder yields the same bytes whatever its window starts with. An empty input gives
// an empty stream. An input of 4 GiB or more raises EUnableToCompress. threads: pieces of the
// input parsed side by side, 0 for one per core, 1 for all on the calling thread; the output is
// the same for any number (at most 8 pieces are parsed at once).
void EncodeLH5(const uint8_t* data, size_t size, std::vector<uint8_t>& out, unsigned threads = 0);
// The same code for the input of streams, read a round of pieces (1 MiB each) at a time.
void EncodeLH5(TEncodeStreams& streams, unsigned threads = 0);

}  // namespace presetup
