#include "compress/rle/rle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace presetup {

namespace {

// Expands whole codes straight between the frame's buffers while both have room for one more
// code (two source bytes, the longest run of output) short of the output's end; the byte-wise
// loop handles block edges and the last codes.
void ExpandBuffered(TCodecFrame& frame, uint8_t& previousByte, int64_t outputEnd) {
  const uint8_t* in = frame.InputCursor();
  const uint8_t* const inEnd = frame.InputEnd();
  uint8_t* out = frame.OutputCursor();
  const int64_t toEnd = std::max<int64_t>(outputEnd - frame.OutputCount(), 0);
  uint8_t* const outLimit = out + std::min<int64_t>(frame.OutputLimit() - out, toEnd);
  uint8_t previous = previousByte;
  while (inEnd - in >= 2 && outLimit - out >= 255) {
    // Literals up to the next escape byte go across in one copy.
    const size_t span = std::min<size_t>(static_cast<size_t>(inEnd - in - 1),
                                         static_cast<size_t>(outLimit - out - 254));
    const auto* escape = static_cast<const uint8_t*>(std::memchr(in, RLEEscape, span));
    const size_t literals = escape ? static_cast<size_t>(escape - in) : span;
    if (literals > 0) {
      std::memcpy(out, in, literals);
      in += literals;
      out += literals;
      previous = in[-1];
      continue;
    }
    in++;  // the escape byte
    const uint8_t n = *in++;
    if (n == 0) {
      *out++ = RLEEscape;
    } else {
      std::memset(out, previous, n - 1u);
      out += n - 1u;
    }
    previous = RLEEscape;
  }
  frame.ConsumeInput(in);
  frame.CommitOutput(out);
  previousByte = previous;
}

}  // namespace

void ExpandRLE(TCodecFrame& frame) {
  const int64_t outputEnd = frame.OutputEnd < 0 ? INT64_MAX : frame.OutputEnd;
  uint8_t previous = 0;  // the byte of the previous code
  for (;;) {
    // A cancelled refill leaves bytes buffered but ends the method at its next code.
    if (!frame.SourceExhausted) ExpandBuffered(frame, previous, outputEnd);
    if (frame.OutputCount() >= outputEnd) return;
    uint8_t c = frame.ReadSourceByte();
    if (frame.SourceExhausted) return;
    if (c != RLEEscape) {
      frame.WriteDestByte(c);
    } else {
      uint8_t n = frame.ReadSourceByte();
      if (n == 0) {
        frame.WriteDestByte(RLEEscape);
      } else {
        for (--n; n > 0; --n) frame.WriteDestByte(previous);
      }
    }
    previous = c;
  }
}

}  // namespace presetup
