// Match finding for the LZ77 encoders: hash heads and hash chains over positions of a text, and
// the length two positions have in common. The tables keep positions only; the bytes at a
// position are passed in by the caller, so the text need not be in memory whole.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace presetup {

// Positions are 32-bit; this value marks an empty head or the end of a chain.
constexpr uint32_t kNoPosition = UINT32_MAX;

// How many of the bytes at a and b agree, up to limit; both must have limit bytes.
inline unsigned CommonLength(const uint8_t* a, const uint8_t* b, unsigned limit) {
  unsigned n = 0;
  while (n + 8 <= limit) {
    uint64_t x;
    uint64_t y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (const uint64_t diff = x ^ y) {
      if constexpr (std::endian::native == std::endian::little)
        return n + static_cast<unsigned>(std::countr_zero(diff)) / 8;
      else
        return n + static_cast<unsigned>(std::countl_zero(diff)) / 8;
    }
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// The newest position whose first hashBytes (3 or 4) bytes hash alike, for each hash value. The
// 3-byte hash reads the bytes most significant first, the 4-byte hash as one word in the
// machine's order; each encoder's output depends on which candidates share a chain, so the two
// stay exactly as they are.
template <unsigned hashBytes, unsigned hashBits = 15>
class THashHeads {
  static_assert(hashBytes == 3 || hashBytes == 4, "3- or 4-byte hashes");
  static_assert(hashBits <= 24, "a table of at most 16 Mi heads");

 public:
  THashHeads() : head_(new uint32_t[size_t{1} << hashBits]) {
    std::fill(head_.get(), head_.get() + (size_t{1} << hashBits), kNoPosition);
  }

  static uint32_t Hash(const uint8_t* p) {
    uint32_t v;
    if constexpr (hashBytes == 3)
      v = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | uint32_t{p[2]};
    else
      std::memcpy(&v, p, 4);
    return (v * 2654435761u) >> (32 - hashBits);
  }
  // The previous newest position of pos's hash (at: the bytes at pos); pos becomes the newest.
  uint32_t Replace(const uint8_t* at, uint32_t pos) {
    uint32_t& slot = head_[Hash(at)];
    const uint32_t before = slot;
    slot = pos;
    return before;
  }
  // The newest position whose bytes hash like those at `at`.
  uint32_t Newest(const uint8_t* at) const { return head_[Hash(at)]; }

 private:
  std::unique_ptr<uint32_t[]> head_;
};

// Chains of earlier positions with the same hash, newest first, reaching back one window of
// `window` bytes (a power of two): each position links to the one before it in its chain, in a
// ring of one link per window position.
template <uint32_t window, unsigned hashBytes, unsigned hashBits = 15>
class THashChains {
  static_assert(std::has_single_bit(window), "the link ring is indexed by a mask");

 public:
  THashChains() : prev_(new uint32_t[window]()) {}

  // Adds pos (whose hashBytes bytes at points to) as the newest of its chain.
  void Insert(const uint8_t* at, uint32_t pos) {
    prev_[pos & (window - 1)] = heads_.Replace(at, pos);
  }
  // The newest candidate for pos (whose bytes at points to), or kNoPosition.
  uint32_t First(const uint8_t* at, uint32_t pos) const {
    return Usable(heads_.Newest(at), kNoPosition, pos);
  }
  // The candidate after candidate, or kNoPosition at the end of the chain or of the window.
  uint32_t Next(uint32_t candidate, uint32_t pos) const {
    return Usable(prev_[candidate & (window - 1)], candidate, pos);
  }

 private:
  // A candidate lies before pos, within the window, and before the one it was reached from (a
  // link from a ring slot that a newer position has taken points forward).
  static uint32_t Usable(uint32_t candidate, uint32_t from, uint32_t pos) {
    const uint32_t oldest = pos > window ? pos - window : 0;
    return candidate < pos && candidate >= oldest && candidate < from ? candidate : kNoPosition;
  }

  THashHeads<hashBytes, hashBits> heads_;
  std::unique_ptr<uint32_t[]> prev_;
};

}  // namespace presetup
