// The LZ77 decoders' output: a linear history. The buffer holds the window's history straight
// before the write position and room for output that has not reached the frame yet, so a match
// never wraps and the frame gets large pieces; when the room is full the last window's worth of
// bytes moves back to the front. Distances never reach past the history, so this gives the same
// bytes as a circular window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "compress/common/checks.h"
#include "compress/common/frame.h"

namespace presetup {

// A copy may write this many bytes past the end of its match; buffers leave that much slack.
constexpr unsigned kMatchCopySlack = 16;

// Copies length bytes from distance (at least 1) back to target, byte by byte in effect: when the
// distance is shorter than the length the bytes just written repeat. Works a word at a time,
// short distances included.
inline void CopyMatch(uint8_t* target, unsigned distance, unsigned length) {
  const uint8_t* source = target - distance;
  uint8_t* const end = target + length;
  if (distance >= 8) [[likely]] {
    // Each 8-byte step reads only bytes that are already final.
    do {
      std::memcpy(target, source, 8);
      std::memcpy(target + 8, source + 8, 8);
      target += 16;
      source += 16;
    } while (target < end && distance >= 16);
    while (target < end) {
      std::memcpy(target, source, 8);
      target += 8;
      source += 8;
    }
  } else if (distance == 1) {
    const uint64_t word = 0x0101010101010101ull * *source;
    do {
      std::memcpy(target, &word, 8);
      target += 8;
    } while (target < end);
  } else {
    // The first bytes one by one, until the pattern has repeated to 8 bytes or more; then words
    // from a whole number of periods back.
    const unsigned period = (8 + distance - 1) / distance * distance;
    for (unsigned k = 0; k < period; ++k) target[k] = source[k];
    for (target += period; target < end; target += 8) std::memcpy(target, target - period, 8);
  }
}

// The bytes CopyShortMatch writes whatever the length.
constexpr unsigned kShortCopyBytes = 40;

// The same, where at least 40 bytes past target may be written whatever the length: the bytes of
// a short match, the most common kind, go in five word copies with no test of the length.
inline void CopyShortMatch(uint8_t* target, unsigned distance, unsigned length) {
  if (distance < 8) [[unlikely]] {
    CopyMatch(target, distance, length);
    return;
  }
  // Each 8-byte step reads only bytes that are already final.
  const uint8_t* source = target - distance;
  for (unsigned k = 0; k < kShortCopyBytes; k += 8) std::memcpy(target + k, source + k, 8);
  for (unsigned k = kShortCopyBytes; k < length; k += 8) std::memcpy(target + k, source + k, 8);
}

// The output of an LZ77 decoder: a buffer of the history before the first byte (the decoder
// sets it), room for the output of one run and, behind the room, slack for a match that starts
// before the room's end (the longest match and kMatchCopySlack). The decoder writes runs into the
// room; after each run the window hands the run's bytes to the frame and moves the last history's
// worth of them to the front.
class TOutputWindow {
 public:
  // buffer holds capacity bytes: history, room and the slack.
  TOutputWindow(TCodecFrame& frame, uint8_t* buffer, size_t history, size_t room, size_t capacity)
      : frame_(frame),
        buffer_(buffer),
        history_(history),
        roomEnd_(buffer + history + room),
        end_(buffer + capacity) {
    PRESETUP_ASSERT(history + room + kMatchCopySlack <= capacity);
  }
  TOutputWindow(const TOutputWindow&) = delete;
  TOutputWindow& operator=(const TOutputWindow&) = delete;

  // Decodes until expected bytes (64 bits: a last match may carry the count past the largest
  // 32-bit value) have been written and handed to the frame. out is the write position; each
  // decodeRun(stop) writes whole items from out on, moving out past each, until out reaches stop,
  // and may pass it by less than one item. When a run fails, the bytes written before the failure
  // reach the frame first, as if they had been handed over byte by byte.
  template <class DecodeRun>
  void Expand(int64_t expected, uint8_t*& out, DecodeRun&& decodeRun) {
    out = buffer_ + history_;
    for (int64_t left = expected; left > 0;) {
      // Up to the expected end or the end of the room, whichever comes first.
      uint8_t* const stop = left < roomEnd_ - out ? out + left : roomEnd_;
      uint8_t* const start = out;
      try {
        decodeRun(stop);
      } catch (...) {
        HandOverOnFailure(start, out);
        throw;
      }
      PRESETUP_ASSERT(out >= stop && out + kMatchCopySlack <= end_);
      left -= out - start;
      frame_.WriteDestBytes(start, static_cast<size_t>(out - start));
      if (left > 0) {
        std::memmove(buffer_, out - history_, history_);
        out = buffer_ + history_;
      }
    }
  }

  // Checks (in builds with checks) that a match of length bytes from distance back, copied to
  // out writing up to `reach` bytes, reads only the buffer's bytes and writes within its slack.
  void CheckMatch(const uint8_t* out, unsigned distance, size_t reach) const {
    PRESETUP_ASSERT(distance >= 1 && distance <= static_cast<size_t>(out - buffer_));
    PRESETUP_ASSERT(out <= end_ && reach <= static_cast<size_t>(end_ - out));
  }
  // What CopyMatch and CopyShortMatch may write for a match of length bytes.
  static constexpr size_t CopyReach(unsigned length) { return length + kMatchCopySlack; }
  static constexpr size_t ShortCopyReach(unsigned length) {
    return CopyReach(length) > kShortCopyBytes ? CopyReach(length) : kShortCopyBytes;
  }

 private:
  // A run that failed: its bytes reach the frame all the same. A failure of that write gives way
  // to the failure that got us here.
  [[gnu::noinline, gnu::cold]] void HandOverOnFailure(const uint8_t* start,
                                                      const uint8_t* out) noexcept {
    try {
      frame_.WriteDestBytes(start, static_cast<size_t>(out - start));
    } catch (...) {
    }
  }

  TCodecFrame& frame_;
  uint8_t* const buffer_;
  const size_t history_;
  uint8_t* const roomEnd_;
  uint8_t* const end_;
};

}  // namespace presetup
