// The encoders' bit output: bits go out most significant first, bytes appended to a vector.
#pragma once

#include <cstdint>
#include <vector>

namespace presetup {

class TBitWriter {
 public:
  // The longest code Put takes: the accumulator keeps fewer than 8 bits between calls.
  static constexpr unsigned kMaxPut = 56;

  explicit TBitWriter(std::vector<uint8_t>& out) : out_(out) {}

  // Appends the low `length` bits of code; length is at most kMaxPut.
  void Put(uint64_t code, unsigned length) {
    accumulator_ = (accumulator_ << length) | code;
    count_ += length;
    while (count_ >= 8) {
      count_ -= 8;
      out_.push_back(static_cast<uint8_t>(accumulator_ >> count_));
    }
  }

  // Bits put since the writer was made, the output vector's earlier bytes included.
  uint64_t BitsWritten() const { return uint64_t{out_.size()} * 8 + count_; }

  // Pads the last byte with zero bits.
  void Flush() {
    if (count_ > 0) out_.push_back(static_cast<uint8_t>(accumulator_ << (8 - count_)));
    count_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t accumulator_ = 0;
  unsigned count_ = 0;
};

}  // namespace presetup
