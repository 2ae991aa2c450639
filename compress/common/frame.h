// The codec frame: the buffered byte reader and writer that every method runs inside.
//
// A method pulls compressed bytes with ReadSourceByte (or through a TBitReader) and pushes
// expanded bytes with WriteDestByte. Both are inline and touch only an 8192-byte buffer; the
// streams are reached once per block. Per-byte work that no method can observe is done per block
// instead: the key scramble is removed from a whole input block when it arrives, and the checksum
// is summed over a whole output block when it leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compress/common/events.h"
#include "platform/stream.h"

namespace presetup {

constexpr int32_t kCodecBlockSize = 8192;
// The most bytes one entry may produce.
constexpr int64_t kOutputAllowance = 2147483647;

// The entry checksum of some bytes: their sum as unsigned values, modulo 2^32.
uint32_t SumBytes(const uint8_t* bytes, size_t count);

// ProgressPercent(Done, Whole): the share of the entry's compressed bytes read so far.
int16_t ProgressPercent(Longint Done, Longint Whole);

class TCodecFrame {
 public:
  // keyed: the entry's data is scrambled with the key (lock value 2). The source bytes are
  // unscrambled only when key is not 0 as well.
  TCodecFrame(TStream& dest, TStream& source, Longint sourceSize, Longint key, bool keyed,
              TShowProgressEvent progressHandler);
  TCodecFrame(const TCodecFrame&) = delete;
  TCodecFrame& operator=(const TCodecFrame&) = delete;

  // The next source byte, unscrambled. When no byte can be delivered it returns 0 and leaves
  // SourceExhausted set.
  uint8_t ReadSourceByte() {
    if (inCursor_ == inEnd_) [[unlikely]] {
      if (!Refill()) return 0;
    }
    return *inCursor_++;
  }

  // The same as ReadSourceByte, but says whether a byte was delivered: false (and b = 0) when a
  // refill found nothing or was cancelled.
  bool FetchSourceByte(uint8_t& b) {
    if (inCursor_ == inEnd_ && !Refill()) {
      b = 0;
      return false;
    }
    b = *inCursor_++;
    return true;
  }

  // Appends one expanded byte.
  void WriteDestByte(uint8_t b) {
    if (outCursor_ == outLimit_) [[unlikely]]
      FlushFull();
    *outCursor_++ = b;
  }

  // Appends count expanded bytes; the same as count calls of WriteDestByte, except that whole
  // blocks between a full buffer and the last block go to the destination in one write.
  void WriteDestBytes(const uint8_t* bytes, size_t count) {
    if (static_cast<size_t>(outLimit_ - outCursor_) >= count) [[likely]] {
      std::memcpy(outCursor_, bytes, count);
      outCursor_ += count;
      return;
    }
    WriteDestBytesAcross(bytes, count);
  }

  // Bulk access for a method's fast path: the buffered source bytes not yet delivered, and the
  // room left in the output block. A method that takes bytes or fills room this way hands the
  // advanced cursor back; the effect is exactly that of the same calls of ReadSourceByte and
  // WriteDestByte that stay inside the buffers.
  const uint8_t* InputCursor() const { return inCursor_; }
  const uint8_t* InputEnd() const { return inEnd_; }
  void ConsumeInput(const uint8_t* cursor) { inCursor_ = cursor; }
  uint8_t* OutputCursor() const { return outCursor_; }
  uint8_t* OutputLimit() const { return outLimit_; }
  void CommitOutput(uint8_t* cursor) { outCursor_ = cursor; }

  // Writes the bytes still buffered to the destination. Called once the method has ended.
  void Finish();
  // Sum of all bytes passed to WriteDestByte so far, modulo 2^32.
  uint32_t OutputChecksum() const;
  // Bytes passed to WriteDestByte so far.
  int64_t OutputCount() const { return written_ + (outCursor_ - outBuffer_); }

  // Set when a refill starts; cleared when the refill delivered bytes and the progress handler
  // did not cancel it. Methods read it to tell a real 0 from the end of the source.
  bool SourceExhausted = false;

  // How far a method may read past the end of the entry's data. Past it, a method reads zero
  // bits; a caller that wants damage caught as it happens sets PastEndLimit, and a bit reader
  // that has had to supply more zero bytes than that stops the method (EDamagedArchive). A method
  // that reads ahead needs at most kPastEndSlack of them without using one. -1: no limit.
  static constexpr int32_t kPastEndSlack = 8;
  int32_t PastEndLimit = -1;
  [[noreturn]] void StopPastEnd() const;

  // Where the entry's output ends, for a method whose code has no end of its own (RLE): it
  // decodes no code once this many bytes exist, and whatever data follows is left over. -1: it
  // runs until the source is used up.
  int64_t OutputEnd = -1;

  // What a method that reads bits reports when it ends: the bits it used from beyond the data,
  // and the bits of the data it never used.
  uint64_t BitsUsedPastEnd = 0;
  uint64_t BitsLeftUnused = 0;
  // Bytes of the entry's data that no method has taken yet.
  int64_t InputLeft() const { return sourceRemaining_ + (inEnd_ - inCursor_); }

 private:
  bool Refill();
  void FlushFull();
  void WriteDestBytesAcross(const uint8_t* bytes, size_t count);
  // Hands count bytes (whole blocks, with more output to follow) straight to the destination.
  void WriteThrough(const uint8_t* bytes, size_t count);
  // The buffer's end, or the allowance where it comes first.
  void SetOutputLimit();
  void ApplyKeyToBlock(uint8_t* bytes, size_t count);

  TStream& dest_;
  TStream& source_;
  TShowProgressEvent progressHandler_;

  Longint sourceRemaining_;
  Longint readChunk_ = kCodecBlockSize;
  Longint sourceConsumed_ = 0;
  bool unscrambleInput_;
  uint8_t keyBytes_[4];
  uint16_t keyIndex_ = 0;

  const uint8_t* inCursor_;
  const uint8_t* inEnd_;
  uint8_t* outCursor_;
  uint8_t* outLimit_;
  int64_t written_ = 0;      // bytes already handed to dest
  uint32_t flushedSum_ = 0;  // checksum of those bytes

  alignas(64) uint8_t inBuffer_[kCodecBlockSize];
  alignas(64) uint8_t outBuffer_[kCodecBlockSize];
};

// The key's bytes, least significant first.
inline void KeyBytesOf(Longint key, uint8_t keyBytes[4]) {
  for (int i = 0; i < 4; ++i)
    keyBytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(key) >> (8 * i));
}

// ApplyKey: combines one source byte with the next key byte; the key bytes cycle from the least
// significant one, starting at each entry's first compressed byte.
inline uint8_t ApplyKey(uint8_t b, const uint8_t keyBytes[4], uint16_t& keyIndex) {
  uint8_t result = static_cast<uint8_t>(b ^ keyBytes[keyIndex]);
  keyIndex = static_cast<uint16_t>((keyIndex + 1) & 3);
  return result;
}

}  // namespace presetup
