/*
 * Writes the RLE code of a stream's input, read one chunk at a time. Equal bytes other than the
 * escape byte are gathered into a run of at most 255. The run is written out when a different byte
 * or the escape arrives, and once more at the end. Output is offered for flushing after each
 * chunk.
 */
#include <algorithm>

#include "compress/rle/rle.h"

namespace presetup {

void EncodeRLE(TEncodeStreams& streams, size_t chunkBytes) {
  TCodeOutput output(streams);
  std::vector<uint8_t>& out = output.Code();
  // The run being collected: up to 255 copies of a byte other than the escape.
  unsigned runByte = 0;
  unsigned runLength = 0;
  auto endRun = [&] {
    // The run 'a' ×5 becomes 'a' 0x94 5, and the decoder writes 'a' and then 4 more copies. A run
    // of 1 or 2 stays as literals, since the three-byte form would not be shorter.
    if (runLength >= 3) {
      out.push_back(static_cast<uint8_t>(runByte));
      out.push_back(RLEEscape);
      out.push_back(static_cast<uint8_t>(runLength));
    } else {
      out.insert(out.end(), runLength, static_cast<uint8_t>(runByte));
    }
    runLength = 0;
  };
  // Empty input gives an empty chunk, and the loop never runs.
  std::vector<uint8_t> chunk(
      static_cast<size_t>(std::min<uint64_t>(streams.Size, std::max<size_t>(chunkBytes, 1))));
  for (uint64_t left = streams.Size; left > 0;) {
    // Looks up the five compression methods by index, ID or name, and runs them. Each lookup reads
    // one constant table whose entries must sit at their own index, which is checked at compile
    // time. RunCodec builds a codec frame, lets the method's Expand fill it, takes the output
    // checksum, finishes the frame and, when Strict, rejects data that ran short. EncodeMethod
    // dispatches to the Encode pointer; its in-memory form wraps the stream form through
    // EncodeInMemory.
    const auto n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
    streams.Read(chunk.data(), n);
    left -= n;
    for (size_t i = 0; i < n; ++i) {
      const uint8_t b = chunk[i];
      // The count is limited to one byte, so a 256th equal byte ends the run and starts a new run.
      if (runLength > 0 && b == runByte && runLength < 255) {
        ++runLength;
        continue;
      }
      if (runLength > 0) endRun();
      if (b == RLEEscape) {
        out.push_back(RLEEscape);
        out.push_back(0);
      } else {
        runByte = b;
        runLength = 1;
      }
    }
    output.FlushIfFull();
  }
  // The last run is still pending once the input is used up.
  if (runLength > 0) endRun();
  output.Flush();
}

void EncodeRLE(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  EncodeInMemory(data, size, out,
                 [](TEncodeStreams& streams) { EncodeRLE(streams, kEncodeChunkBytes); });
}

}  // namespace presetup
