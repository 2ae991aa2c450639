// Speed comes from three things: every code of up to 12 bits (character/length) or 8 bits
// (position) decodes with one table lookup on the 16-bit look-ahead; bytes enter and leave only
// through the frame's inline buffered reader and writer; and a match is copied inside the window
// with memcpy/memset and handed to the frame in one piece whenever that gives the same bytes as
// the byte-by-byte copy (no wrap, and no overlap that would repeat bytes just written).
#include "compress/lh5/lh5_decoder.h"

#include <algorithm>
#include <cstring>

#include "compress/exceptions.h"

namespace presetup {

namespace {

constexpr unsigned kWindowMask = kLH5WindowSize - 1;

// Zero-run symbols of the pre-tree: 1 zero, 3 to 18 zeros, 20 to 531 zeros.
constexpr uint16_t kRunOfOne = 0;
constexpr uint16_t kShortRun = 1;
constexpr uint16_t kLongRun = 2;
constexpr uint8_t kShortRunBits = 4;
constexpr uint8_t kLongRunBits = 9;

}  // namespace

void TLH5Decoder::AllocateLH5Buffers() {
  LH5Window = std::make_unique<uint8_t[]>(kLH5WindowSize);
  LeftChild = std::make_unique<uint16_t[]>(kLH5NodeCapacity);
  RightChild = std::make_unique<uint16_t[]>(kLH5NodeCapacity);
  ShortTable = std::make_unique<uint16_t[]>(kLH5ShortTableCapacity);
  CharLengths = std::make_unique<uint8_t[]>(kLH5CharLengthsCapacity);
  CharTable = std::make_unique<uint16_t[]>(kLH5CharTableCapacity);
  Bits.Reset();
  BlockCodesLeft = 0;
}

void TLH5Decoder::ReleaseLH5Buffers() {
  LH5Window.reset();
  LeftChild.reset();
  RightChild.reset();
  ShortTable.reset();
  CharLengths.reset();
  CharTable.reset();
}

void TLH5Decoder::ReadShortLengths(uint16_t alphabetSize, uint8_t countBits, int16_t zeroRunAfter) {
  const unsigned n = Bits.ReadBits(countBits);
  if (n == 0) {
    const uint16_t v = Bits.ReadBits(countBits);
    // A value at or above the symbol count would later be taken for a node number.
    if (v >= alphabetSize) throw ELZHBadDecodeTable();
    std::fill(ShortLengths, ShortLengths + alphabetSize, uint8_t{0});
    std::fill(ShortTable.get(), ShortTable.get() + (1u << kLH5ShortTableBits), v);
    return;
  }
  unsigned i = 0;
  while (i < n) {
    // Lengths 0 to 6 take 3 bits; 7 and up are 111 followed by one 1 per unit above 7 and a 0.
    const unsigned lookAhead = Bits.BitLookAhead();
    unsigned L = lookAhead >> 13;
    if (L == 7) {
      for (unsigned mask = 1u << 12; mask != 0 && (lookAhead & mask) != 0; mask >>= 1) ++L;
    }
    if (L > kLH5MaxCodeLength) throw ELZHBadDecodeTable();
    Bits.DropBits(L < 7 ? 3 : L - 3);
    ShortLengths[i++] = static_cast<uint8_t>(L);
    if (static_cast<int>(i) == zeroRunAfter) {
      const unsigned z = Bits.ReadBits(2);
      std::fill(ShortLengths + i, ShortLengths + i + z, uint8_t{0});
      i += z;
    }
  }
  if (i < alphabetSize) std::fill(ShortLengths + i, ShortLengths + alphabetSize, uint8_t{0});
  BuildDecodeTable(alphabetSize, ShortLengths, kLH5ShortTableBits, ShortTable.get(),
                   LeftChild.get(), RightChild.get());
}

void TLH5Decoder::ReadCharLengths() {
  uint8_t* lengths = CharLengths.get();
  const unsigned n = Bits.ReadBits(kLH5CharCountBits);
  if (n == 0) {
    const uint16_t v = Bits.ReadBits(kLH5CharCountBits);
    if (v >= kLH5CharSymbols) throw ELZHBadDecodeTable();
    std::fill(lengths, lengths + kLH5CharSymbols, uint8_t{0});
    std::fill(CharTable.get(), CharTable.get() + (1u << kLH5CharTableBits), v);
    return;
  }
  unsigned i = 0;
  while (i < n) {
    // Pre-tree symbol, walking the look-ahead below the table bits before dropping anything.
    const unsigned lookAhead = Bits.BitLookAhead();
    uint16_t c = ShortTable[lookAhead >> (16 - kLH5ShortTableBits)];
    for (unsigned mask = 1u << (15 - kLH5ShortTableBits); c >= kLH5PreTreeSymbols; mask >>= 1)
      c = (lookAhead & mask) ? RightChild[c] : LeftChild[c];
    Bits.DropBits(ShortLengths[c]);
    if (c > kLongRun) {
      lengths[i++] = static_cast<uint8_t>(c - 2);
      continue;
    }
    unsigned zeros;
    if (c == kRunOfOne)
      zeros = 1;
    else if (c == kShortRun)
      zeros = Bits.ReadBits(kShortRunBits) + 3u;
    else
      zeros = Bits.ReadBits(kLongRunBits) + 20u;
    if (i + zeros > static_cast<unsigned>(kLH5CharLengthsCapacity)) throw ELZHBadDecodeTable();
    std::fill(lengths + i, lengths + i + zeros, uint8_t{0});
    i += zeros;
  }
  if (i < kLH5CharSymbols) std::fill(lengths + i, lengths + kLH5CharSymbols, uint8_t{0});
  BuildDecodeTable(kLH5CharSymbols, lengths, kLH5CharTableBits, CharTable.get(), LeftChild.get(),
                   RightChild.get());
}

void TLH5Decoder::ReadBlockHead() {
  BlockCodesLeft = Bits.ReadBits(16);
  ReadShortLengths(kLH5PreTreeSymbols, kLH5PreTreeCountBits, kLH5PreTreeZeroRunAfter);
  ReadCharLengths();
  ReadShortLengths(kLH5PositionSymbols, kLH5PositionCountBits, -1);
}

uint16_t TLH5Decoder::DecodeLH5Char() {
  if (BlockCodesLeft == 0) [[unlikely]]
    ReadBlockHead();
  --BlockCodesLeft;  // a count of 0 thus stands for 65536 symbols
  uint16_t c = CharTable[Bits.BitLookAhead() >> (16 - kLH5CharTableBits)];
  if (c < kLH5CharSymbols) [[likely]] {
    Bits.DropBits(CharLengths[c]);
    return c;
  }
  Bits.DropBits(kLH5CharTableBits);
  const unsigned lookAhead = Bits.BitLookAhead();
  for (unsigned mask = 0x8000; c >= kLH5CharSymbols; mask >>= 1)
    c = (lookAhead & mask) ? RightChild[c] : LeftChild[c];
  Bits.DropBits(CharLengths[c] - kLH5CharTableBits);
  return c;
}

uint16_t TLH5Decoder::DecodeLH5Position() {
  uint16_t p = ShortTable[Bits.BitLookAhead() >> (16 - kLH5ShortTableBits)];
  if (p < kLH5PositionSymbols) [[likely]] {
    Bits.DropBits(ShortLengths[p]);
  } else {
    Bits.DropBits(kLH5ShortTableBits);
    const unsigned lookAhead = Bits.BitLookAhead();
    for (unsigned mask = 0x8000; p >= kLH5PositionSymbols; mask >>= 1)
      p = (lookAhead & mask) ? RightChild[p] : LeftChild[p];
    Bits.DropBits(ShortLengths[p] - kLH5ShortTableBits);
  }
  if (p <= 1) return p;
  return static_cast<uint16_t>((1u << (p - 1)) + Bits.ReadBits(p - 1u));
}

void TLH5Decoder::CopyMatch(unsigned source, unsigned length) {
  uint8_t* window = LH5Window.get();
  const unsigned target = position_;
  if (target + length <= kLH5WindowSize && source + length <= kLH5WindowSize) {
    if (source >= target || target - source >= length) {
      // Disjoint, or the very same bytes (distance 8192): one move gives the byte-by-byte result.
      std::memmove(window + target, window + source, length);
    } else {
      // The source runs into the bytes being written, so the last `distance` bytes repeat.
      const unsigned distance = target - source;
      if (distance == 1) {
        std::memset(window + target, window[source], length);
      } else {
        for (unsigned done = 0; done < length; done += distance)
          std::memcpy(window + target + done, window + source + done,
                      std::min(distance, length - done));
      }
    }
    frame_.WriteDestBytes(window + target, length);
    position_ = (target + length) & kWindowMask;
    return;
  }
  // Rare: the match wraps around the end of the window.
  for (unsigned k = 0; k < length; ++k) {
    const uint8_t b = window[(source + k) & kWindowMask];
    window[position_] = b;
    frame_.WriteDestByte(b);
    position_ = (position_ + 1) & kWindowMask;
  }
}

void TLH5Decoder::Expand(Longint expectedSize) {
  AllocateLH5Buffers();
  Bits.DropBits(16);
  uint8_t* window = LH5Window.get();
  std::memset(window, 0x20, kLH5WindowSize);
  position_ = 0;
  // 64 bits: a last match may carry the count past the largest signed 32-bit value.
  int64_t produced = 0;
  while (produced < expectedSize) {
    const uint16_t c = DecodeLH5Char();
    if (c <= 0xFF) {
      const auto b = static_cast<uint8_t>(c);
      window[position_] = b;
      position_ = (position_ + 1) & kWindowMask;
      frame_.WriteDestByte(b);
      ++produced;
    } else {
      const unsigned length = c - 256u + kLH5MinMatch;
      const unsigned distance = DecodeLH5Position() + 1u;
      produced += length;
      CopyMatch((position_ - distance) & kWindowMask, length);
    }
  }
}

void ExpandLH5(TCodecFrame& frame, Longint expectedSize) {
  if (expectedSize == 0) return;
  // The decoder's destructor releases the buffers on every way out.
  TLH5Decoder decoder(frame);
  decoder.Expand(expectedSize);
}

}  // namespace presetup
