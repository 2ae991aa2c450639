// The LZ77 decoders' match copy into a linear history: the output buffer holds the history
// straight before the write position, so a match never wraps.
#pragma once

#include <cstdint>
#include <cstring>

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

}  // namespace presetup
