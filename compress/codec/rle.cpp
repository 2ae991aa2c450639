/*
 * Expands run-length code until the frame's source is used up: plain bytes pass through, and the
 * escape byte followed by a count repeats the previous byte.
 */
#include "compress/codec/rle.h"

namespace presetup {

void ExpandRLE(TCodecFrame& frame) {
  for (;;) {
    uint8_t c = frame.ReadSourceByte();
    if (frame.SourceExhausted) return;
    if (c != RLEEscape) {
      frame.WriteDestByte(c);
    } else {
      uint8_t n = frame.ReadSourceByte();
      // A count of zero stands for the escape byte itself as a literal.
      if (n == 0) {
        frame.WriteDestByte(RLEEscape);
      } else {
        // Count n adds n-1 copies because the previous byte was already written once; a count of 4
        // adds three.
        for (--n; n > 0; --n) frame.WriteDestByte(frame.RLEPrevious);
      }
    }
    frame.RLEPrevious = c;
  }
}

}  // namespace presetup
