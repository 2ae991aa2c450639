// The LZ77 decoders' output: a linear history. The buffer holds the window's history straight
// before the write position and room for output that has not reached the frame yet, so a match
// never wraps and the frame gets large pieces; when the room is full the last window's worth of
// bytes moves back to the front. Distances never reach past the history, so this gives the same
// bytes as a circular window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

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

// The same, where at least 40 bytes past target may be written whatever the length: the bytes of
// a short match, the most common kind, go in five word copies with no test of the length.
inline void CopyShortMatch(uint8_t* target, unsigned distance, unsigned length) {
  if (distance < 8) [[unlikely]] {
    CopyMatch(target, distance, length);
    return;
  }
  // Each 8-byte step reads only bytes that are already final.
  const uint8_t* source = target - distance;
  for (unsigned k = 0; k < 40; k += 8) std::memcpy(target + k, source + k, 8);
  for (unsigned k = 40; k < length; k += 8) std::memcpy(target + k, source + k, 8);
}

// Hands the output from handed to out to the frame; handed moves first, so that a failing write
// is not retried.
inline void HandOverOutput(TCodecFrame& frame, uint8_t*& handed, uint8_t* out) {
  uint8_t* const first = handed;
  handed = out;
  frame.WriteDestBytes(first, static_cast<size_t>(out - first));
}

// Where a run of decoding stops: at the expected end (left bytes on) or the end of the room.
inline uint8_t* RunStop(uint8_t* out, uint8_t* roomEnd, int64_t left) {
  return left < roomEnd - out ? out + left : roomEnd;
}

// After a run: once the room is full or nothing more is expected (left <= 0), hands the output
// over; when more is to come, moves the last `history` bytes to the front and writes on behind
// them.
inline void EndRun(TCodecFrame& frame, uint8_t* buffer, size_t history, uint8_t* roomEnd,
                   uint8_t*& handed, uint8_t*& out, int64_t left) {
  if (out < roomEnd && left > 0) return;
  HandOverOutput(frame, handed, out);
  if (left <= 0) return;
  std::memmove(buffer, out - history, history);
  out = handed = buffer + history;
}

}  // namespace presetup
