// Bit input of the methods: bytes from the codec frame, most significant bit first, through a
// 64-bit register.
//
// The register holds the unread bits left-aligned: the next bit is bit 63 and Count() bits are
// valid. Bits below the valid ones are either zero or the stream's own next bits (a word refill
// loads a whole word and counts only its whole bytes), so a later refill that puts the same
// bytes there again changes nothing.
//
// Refill contract: RefillWord tops the register up to 56 to 63 bits with one load from the
// frame's input buffer and may only be called while WordAvailable(); a method's fast loop calls
// it once per item and then reads up to 56 bits without any check. Everywhere else, and always
// near the end of a buffer or of the data, FetchByte takes one byte at a time through the frame,
// with the method's end-of-input rule.
//
// Every zero byte supplied because the frame had no byte to give is counted, so that a method can
// tell how far it has read past the end of its entry's data.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "compress/common/checks.h"
#include "compress/common/frame.h"

namespace presetup {

// What a read gets once the frame's source is used up, or while it counts as used up (a refill
// that the progress handler cancelled leaves its bytes buffered but the flag set).
enum class TInputEnd : uint8_t {
  // Zero bytes from the first time the frame reports the source used up; the frame is not asked
  // again, so bytes still buffered are never taken.
  ZerosOnceExhausted,
  // The bytes the frame delivers, buffered ones included; a zero whenever it delivers none.
  AsDelivered,
  // The bytes the frame delivers, each taken as zero while the source counts as used up.
  ZeroWhileExhausted,
};

class TBitReader {
 public:
  // Copyable, so that a hot loop can keep a copy in registers and hand it back for slow work.
  explicit TBitReader(TCodecFrame& frame)
      : frame_(&frame), in_(frame.InputCursor()), inEnd_(frame.InputEnd()) {}

  uint64_t Bits() const { return bits_; }
  unsigned Count() const { return count_; }
  // The next n (1 to 32) bits as a number, first bit most significant. Needs Count() >= n.
  uint32_t Peek(unsigned n) const {
    PRESETUP_ASSERT(n >= 1 && n <= 32 && n <= count_);
    return static_cast<uint32_t>(bits_ >> (64 - n));
  }
  // Discards n (at most Count()) bits.
  void Drop(unsigned n) {
    PRESETUP_ASSERT(n <= count_);
    bits_ <<= n;
    count_ -= n;
  }

  // True when RefillWord may be called: the frame's buffer holds a whole word and the source does
  // not count as used up.
  bool WordAvailable() const { return inEnd_ - in_ >= 8 && !frame_->SourceExhausted; }
  // Bytes of the frame's buffer not yet in the register, for a loop that works out in advance
  // how many refills it can make.
  size_t BytesBuffered() const { return static_cast<size_t>(inEnd_ - in_); }
  // Tops the register up to at least 56 bits from the buffer (whole bytes only).
  void RefillWord() {
    PRESETUP_ASSERT(WordAvailable());
    uint64_t word;
    std::memcpy(&word, in_, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    bits_ |= word >> count_;
    in_ += (63 - count_) >> 3;
    count_ |= 56;
  }

  // Appends one byte below the valid bits, by the rule. Needs Count() <= 56.
  template <TInputEnd rule>
  void FetchByte() {
    PRESETUP_ASSERT(count_ <= 56);
    uint8_t b = 0;
    if (in_ != inEnd_ && (rule != TInputEnd::ZerosOnceExhausted || !frame_->SourceExhausted)) {
      // A buffered byte: the common case, without a call.
      b = *in_++;
      if (rule == TInputEnd::ZeroWhileExhausted && frame_->SourceExhausted) b = 0;
    } else if (rule == TInputEnd::ZerosOnceExhausted && frame_->SourceExhausted) {
      SupplyZero();
    } else {
      frame_->ConsumeInput(in_);
      const bool delivered = frame_->FetchSourceByte(b);
      in_ = frame_->InputCursor();
      inEnd_ = frame_->InputEnd();
      if (!delivered) {
        SupplyZero();
        b = 0;
      } else if (rule == TInputEnd::ZeroWhileExhausted && frame_->SourceExhausted) {
        b = 0;
      }
    }
    bits_ |= uint64_t{b} << (56 - count_);
    count_ += 8;
  }

  // Byte by byte until at least n (at most 57) bits are valid.
  template <TInputEnd rule>
  void Ensure(unsigned n) {
    PRESETUP_ASSERT(n <= 57);
    while (count_ < n) FetchByte<rule>();
  }
  // The next n (1 to 32) bits, fetched as needed; then drops them.
  template <TInputEnd rule>
  uint32_t Read(unsigned n) {
    Ensure<rule>(n);
    const uint32_t value = Peek(n);
    Drop(n);
    return value;
  }

  // Zero bytes supplied because the frame had none to give.
  uint64_t ZeroBytesSupplied() const { return zeroBytes_; }
  // Bits consumed beyond the input: the supplied zero bytes less those still unread.
  uint64_t BitsReadPastEnd() const {
    const uint64_t supplied = zeroBytes_ * 8;
    return supplied > count_ ? supplied - count_ : 0;
  }

  // Hands the buffer position back to the frame, for work that reads the frame directly.
  void HandBack() const { frame_->ConsumeInput(in_); }

  // Tells the frame, once the method has ended, what it used past the end of the data and what
  // of the data it left (the register's own bits included).
  void ReportEnd() const {
    HandBack();
    const uint64_t zeroBits = zeroBytes_ * 8;
    const uint64_t unusedInRegister = count_ > zeroBits ? count_ - zeroBits : 0;
    frame_->BitsUsedPastEnd = BitsReadPastEnd();
    frame_->BitsLeftUnused = unusedInRegister + static_cast<uint64_t>(frame_->InputLeft()) * 8;
  }

 private:
  void SupplyZero() {
    if (++zeroBytes_ > static_cast<uint64_t>(frame_->PastEndLimit) && frame_->PastEndLimit >= 0)
        [[unlikely]]
      frame_->StopPastEnd();
  }

  TCodecFrame* frame_;
  const uint8_t* in_;
  const uint8_t* inEnd_;
  uint64_t bits_ = 0;
  unsigned count_ = 0;
  uint64_t zeroBytes_ = 0;
};

}  // namespace presetup
