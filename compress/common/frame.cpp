#include "compress/common/frame.h"

#include "compress/common/exceptions.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace presetup {

int16_t ProgressPercent(Longint Done, Longint Whole) {
  if (Whole <= 0) return 0;  // cannot happen after a refill that delivered bytes
  Longint p = Whole > 100000 ? Done / (Whole / 100) : (Done * 100) / Whole;
  return static_cast<int16_t>(p);
}

TCodecFrame::TCodecFrame(TStream& dest, TStream& source, Longint sourceSize, Longint key,
                         bool keyed, TShowProgressEvent progressHandler)
    : dest_(dest),
      source_(source),
      progressHandler_(std::move(progressHandler)),
      sourceRemaining_(sourceSize),
      unscrambleInput_(key != 0 && keyed) {
  KeyBytesOf(key, keyBytes_);
  inCursor_ = inEnd_ = inBuffer_;
  outCursor_ = outBuffer_;
  outLimit_ = outBuffer_ + kCodecBlockSize;
}

bool TCodecFrame::Refill() {
  SourceExhausted = true;
  if (sourceRemaining_ <= 0) return false;
  if (readChunk_ > sourceRemaining_) readChunk_ = sourceRemaining_;
  auto got = static_cast<Longint>(source_.Read(inBuffer_, readChunk_));
  sourceRemaining_ -= got;
  if (got <= 0) return false;
  inCursor_ = inBuffer_;
  inEnd_ = inBuffer_ + got;
  if (unscrambleInput_) ApplyKeyToBlock(inBuffer_, static_cast<size_t>(got));
  if (progressHandler_) {
    sourceConsumed_ += got;
    Longint percentageDone = ProgressPercent(sourceConsumed_, sourceConsumed_ + sourceRemaining_);
    progressHandler_(percentageDone);
    // -1 cancels: the buffered bytes are still delivered, but the flag stays set.
    if (percentageDone == -1) return false;
  }
  SourceExhausted = false;
  return true;
}

void TCodecFrame::ApplyKeyToBlock(uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) bytes[i] = ApplyKey(bytes[i], keyBytes_, keyIndex_);
}

uint32_t SumBytes(const uint8_t* bytes, size_t count) {
  uint32_t sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Sums of absolute differences from zero add eight bytes into each 64-bit lane at a time; only
  // the low 32 bits of the lanes matter for a sum modulo 2^32.
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero;
  __m128i b = zero;
  for (; i + 32 <= count; i += 32) {
    const auto* p = reinterpret_cast<const __m128i*>(bytes + i);
    a = _mm_add_epi64(a, _mm_sad_epu8(_mm_loadu_si128(p), zero));
    b = _mm_add_epi64(b, _mm_sad_epu8(_mm_loadu_si128(p + 1), zero));
  }
  a = _mm_add_epi64(a, b);
  sum = static_cast<uint32_t>(_mm_cvtsi128_si32(a)) +
        static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(a, 8)));
#endif
  for (; i < count; ++i) sum += bytes[i];
  return sum;
}

void TCodecFrame::FlushFull() {
  if (OutputCount() >= kOutputAllowance) throw EUnableToCompress();
  // Below the allowance the limit is only ever the end of the buffer.
  dest_.WriteBuffer(outBuffer_, kCodecBlockSize);
  flushedSum_ += SumBytes(outBuffer_, kCodecBlockSize);
  written_ += kCodecBlockSize;
  outCursor_ = outBuffer_;
  SetOutputLimit();
}

void TCodecFrame::SetOutputLimit() {
  int64_t room = kOutputAllowance - written_;
  outLimit_ = outBuffer_ + (room < kCodecBlockSize ? room : kCodecBlockSize);
}

uint32_t TCodecFrame::OutputChecksum() const {
  return flushedSum_ + SumBytes(outBuffer_, static_cast<size_t>(outCursor_ - outBuffer_));
}

void TCodecFrame::WriteDestBytesAcross(const uint8_t* bytes, size_t count) {
  while (count > 0) {
    if (outCursor_ == outLimit_) {
      FlushFull();
      // An empty buffer and more than a block to come: the whole blocks before the last one need
      // no stop in the buffer. Far below the allowance only, where no limit can fall inside.
      if (count > kCodecBlockSize && written_ + static_cast<int64_t>(count) < kOutputAllowance) {
        const size_t through = (count - 1) / kCodecBlockSize * kCodecBlockSize;
        WriteThrough(bytes, through);
        bytes += through;
        count -= through;
      }
    }
    size_t room = static_cast<size_t>(outLimit_ - outCursor_);
    size_t n = count < room ? count : room;
    std::memcpy(outCursor_, bytes, n);
    outCursor_ += n;
    bytes += n;
    count -= n;
  }
}

void TCodecFrame::WriteThrough(const uint8_t* bytes, size_t count) {
  dest_.WriteBuffer(bytes, static_cast<int64_t>(count));
  flushedSum_ += SumBytes(bytes, count);
  written_ += static_cast<int64_t>(count);
  SetOutputLimit();
}

void TCodecFrame::Finish() {
  auto pending = outCursor_ - outBuffer_;
  if (pending > 0) dest_.WriteBuffer(outBuffer_, pending);
}

void TCodecFrame::StopPastEnd() const {
  throw EDamagedArchive("the compressed data ends before the entry does");
}

}  // namespace presetup
