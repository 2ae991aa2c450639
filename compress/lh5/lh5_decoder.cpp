// Speed comes from four things: every code of up to 12 bits (character/length) or 8 bits
// (position) decodes with one table lookup on the 16-bit look-ahead, which gives the symbol and
// its code length together; the hot loop keeps the bit
// register, the table pointers and the write position in locals, so byte stores into the window
// cannot force them back to memory; a match copies in 8-byte steps straight out of a linear
// history, with no wrap to test; and output reaches the frame in pieces of 64 KiB instead of a
// call per byte.
#include "compress/lh5/lh5_decoder.h"

#include <new>

#include <algorithm>
#include <cstring>

#include "compress/exceptions.h"

namespace presetup {

namespace {

// Zero-run symbols of the pre-tree: 1 zero, 3 to 18 zeros, 20 to 531 zeros.
constexpr uint16_t kRunOfOne = 0;
constexpr uint16_t kShortRun = 1;
constexpr uint16_t kLongRun = 2;
constexpr uint8_t kShortRunBits = 4;
constexpr uint8_t kLongRunBits = 9;

// Heap storage whose contents are written before they are read; a failure is the platform's
// out-of-memory exception, which callers catch with every other platform failure.
template <typename T>
std::unique_ptr<T[]> Obtain(size_t count) {
  std::unique_ptr<T[]> block(new (std::nothrow) T[count]);
  if (!block) throw EOutOfMemory();
  return block;
}

}  // namespace

void TLH5Decoder::AllocateLH5Buffers() {
  LH5Window = Obtain<uint8_t>(kLH5WindowCapacity);
  LeftChild = Obtain<uint16_t>(kLH5NodeCapacity);
  RightChild = Obtain<uint16_t>(kLH5NodeCapacity);
  ShortTable = Obtain<uint16_t>(kLH5ShortTableCapacity);
  CharLengths = Obtain<uint8_t>(kLH5CharLengthsCapacity);
  CharTable = Obtain<uint16_t>(kLH5CharTableCapacity);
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

namespace {

// A table entry that holds a symbol also carries the symbol's code length in its top 4 bits, so
// that one load gives both. Symbols and node numbers (below 1020) fit the low 12 bits.
constexpr unsigned kEntryValueBits = 12;
constexpr uint16_t kEntryValueMask = (1u << kEntryValueBits) - 1;

void PackLengths(uint16_t* table, unsigned entries, const uint8_t* lengths, uint16_t symbols) {
  for (unsigned i = 0; i < entries; ++i)
    if (table[i] < symbols)
      table[i] = static_cast<uint16_t>(table[i] | lengths[table[i]] << kEntryValueBits);
}

}  // namespace

void TLH5Decoder::ReadBlockHead() {
  BlockCodesLeft = Bits.ReadBits(16);
  ReadShortLengths(kLH5PreTreeSymbols, kLH5PreTreeCountBits, kLH5PreTreeZeroRunAfter);
  ReadCharLengths();
  ReadShortLengths(kLH5PositionSymbols, kLH5PositionCountBits, -1);
  PackLengths(CharTable.get(), 1u << kLH5CharTableBits, CharLengths.get(), kLH5CharSymbols);
  PackLengths(ShortTable.get(), 1u << kLH5ShortTableBits, ShortLengths, kLH5PositionSymbols);
}

namespace {

// The code tables as the hot loop sees them: the buffers stay put for the whole entry.
struct TCodeView {
  const uint16_t* CharTable;
  const uint8_t* CharLengths;
  const uint16_t* ShortTable;
  const uint8_t* ShortLengths;
  const uint16_t* LeftChild;
  const uint16_t* RightChild;
};

// A character/length symbol (0 to 509). A complete code (the only kind BuildDecodeTable
// accepts) sets every node on the way, so the walk ends within 16 bits.
inline uint16_t DecodeLH5Char(const TCodeView& t, TLH5BitReader& bits) {
  const uint16_t entry = t.CharTable[bits.BitLookAhead() >> (16 - kLH5CharTableBits)];
  uint16_t c = entry & kEntryValueMask;
  if (c < kLH5CharSymbols) [[likely]] {
    bits.DropBits(entry >> kEntryValueBits);
    return c;
  }
  bits.DropBits(kLH5CharTableBits);
  const unsigned lookAhead = bits.BitLookAhead();
  for (unsigned mask = 0x8000; c >= kLH5CharSymbols; mask >>= 1)
    c = (lookAhead & mask) ? t.RightChild[c] : t.LeftChild[c];
  bits.DropBits(t.CharLengths[c] - kLH5CharTableBits);
  return c;
}

// The distance - 1 (0 to 8191) of the match whose length was just decoded.
inline unsigned DecodeLH5Position(const TCodeView& t, TLH5BitReader& bits) {
  const unsigned entry = t.ShortTable[bits.BitLookAhead() >> (16 - kLH5ShortTableBits)];
  unsigned p = entry & kEntryValueMask;
  if (p < kLH5PositionSymbols) [[likely]] {
    bits.DropBits(entry >> kEntryValueBits);
  } else {
    bits.DropBits(kLH5ShortTableBits);
    const unsigned lookAhead = bits.BitLookAhead();
    for (unsigned mask = 0x8000; p >= kLH5PositionSymbols; mask >>= 1)
      p = (lookAhead & mask) ? t.RightChild[p] : t.LeftChild[p];
    bits.DropBits(t.ShortLengths[p] - kLH5ShortTableBits);
  }
  if (p <= 1) return p;
  return (1u << (p - 1)) + bits.ReadBits(p - 1);
}

// Copies length bytes from distance back, byte by byte in effect: when the distance is shorter
// than the length the bytes just written repeat. May write up to 7 bytes past the match.
inline void CopyMatch(uint8_t* target, unsigned distance, unsigned length) {
  const uint8_t* source = target - distance;
  if (distance >= 8) {
    // Each 8-byte step reads only bytes that are already final.
    for (unsigned k = 0; k < length; k += 8) std::memcpy(target + k, source + k, 8);
  } else if (distance == 1) {
    std::memset(target, *source, length);
  } else {
    for (unsigned k = 0; k < length; ++k) target[k] = source[k];
  }
}

}  // namespace

void TLH5Decoder::Expand(Longint expectedSize) {
  AllocateLH5Buffers();
  Bits.DropBits(16);
  uint8_t* const window = LH5Window.get();
  // The history before the first byte reads as spaces.
  std::memset(window, 0x20, kLH5WindowSize);
  const TCodeView t{CharTable.get(), CharLengths.get(), ShortTable.get(),
                    ShortLengths,    LeftChild.get(),   RightChild.get()};
  size_t position = kLH5WindowSize;  // where the next byte goes
  size_t handed = kLH5WindowSize;    // output before this has gone to the frame
  auto handOver = [&] {
    const size_t from = handed;
    handed = position;  // first, so that a failing write is not retried
    frame_.WriteDestBytes(window + from, position - from);
  };
  TLH5BitReader bits = Bits;
  uint16_t blockLeft = BlockCodesLeft;
  // 64 bits: a last match may carry the count past the largest signed 32-bit value.
  int64_t produced = 0;
  try {
    while (produced < expectedSize) {
      if (blockLeft == 0) [[unlikely]] {
        Bits = bits;
        ReadBlockHead();
        bits = Bits;
        blockLeft = BlockCodesLeft;
      }
      --blockLeft;  // a count of 0 thus stands for 65536 symbols
      const uint16_t c = DecodeLH5Char(t, bits);
      if (c < 256) {
        window[position++] = static_cast<uint8_t>(c);
        ++produced;
      } else {
        const unsigned length = c - 256u + kLH5MinMatch;
        const unsigned distance = DecodeLH5Position(t, bits) + 1u;
        CopyMatch(window + position, distance, length);
        position += length;
        produced += length;
      }
      if (position >= kLH5WindowSize + kLH5OutputRoom) [[unlikely]] {
        handOver();
        std::memmove(window, window + position - kLH5WindowSize, kLH5WindowSize);
        position = handed = kLH5WindowSize;
      }
    }
  } catch (...) {
    // What was decoded before the failure still reaches the frame, as if handed byte by byte.
    try {
      handOver();
    } catch (...) {
    }
    throw;
  }
  handOver();
  Bits = bits;
  BlockCodesLeft = blockLeft;
}

void ExpandLH5(TCodecFrame& frame, Longint expectedSize) {
  if (expectedSize == 0) return;
  // The decoder's destructor releases the buffers on every way out.
  TLH5Decoder decoder(frame);
  decoder.Expand(expectedSize);
}

}  // namespace presetup
