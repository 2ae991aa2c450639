// Bit input of the LH5 method: bytes from the codec frame, most significant bit first, seen
// through a 16-bit look-ahead.
#pragma once

#include <cstdint>

#include "compress/codec/frame.h"

namespace presetup {

// One 32-bit register holds the 16 look-ahead bits in its top half and, right below them, the
// bits of the last fetched byte that have not entered the look-ahead yet (the spare bits); all
// lower bits are zero. A byte is fetched only when a drop would leave fewer than 16 bits, so the
// frame is asked for exactly the bytes that the consumed bits and the look-ahead cover. Once the
// frame reports the source used up, zero bytes are shifted in without asking it again.
class TLH5BitReader {
 public:
  // Copyable, so that a hot loop can keep a copy in registers and hand it back for slow work.
  explicit TLH5BitReader(TCodecFrame& frame) : frame_(&frame) {}

  // Back to the start state: look-ahead and spare bits empty (0). DropBits(16) then fetches the
  // first two bytes.
  void Reset() {
    bits_ = 0;
    count_ = 16;
  }

  // The next 16 bits of the stream; the next bit to be consumed is bit 15.
  uint16_t BitLookAhead() const { return static_cast<uint16_t>(bits_ >> 16); }
  // Bits of the last fetched byte not yet in the look-ahead, left-aligned.
  uint8_t BitSpare() const { return static_cast<uint8_t>(bits_ >> 8); }
  uint8_t BitSpareCount() const { return static_cast<uint8_t>(count_ - 16); }

  // Discards the top n (0 to 16) bits of the look-ahead and shifts n new stream bits in.
  void DropBits(unsigned n) {
    bits_ <<= n;
    count_ -= n;
    while (count_ < 16) {
      bits_ |= static_cast<uint32_t>(FetchByte()) << (24 - count_);
      count_ += 8;
    }
  }

  // The top n (0 to 16) bits of the look-ahead as a number, first bit most significant; then
  // drops them.
  uint16_t ReadBits(unsigned n) {
    const unsigned value = n == 0 ? 0u : unsigned{BitLookAhead()} >> (16 - n);
    DropBits(n);
    return static_cast<uint16_t>(value);
  }

 private:
  uint8_t FetchByte() { return frame_->SourceExhausted ? 0 : frame_->ReadSourceByte(); }

  TCodecFrame* frame_;
  uint32_t bits_ = 0;
  unsigned count_ = 16;  // valid bits in bits_: look-ahead plus spare, 16 to 24 between calls
};

}  // namespace presetup
