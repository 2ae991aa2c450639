// Speed comes from five things: a 64-bit bit register topped up with one word load per item, so
// that an item (a code of up to 16 bits, a position code of up to 16 and 12 extra bits) needs no
// further check; every code of up to 12 bits (character/length) or 8 bits (position) decodes with
// one table lookup that gives the symbol and its code length together; the hot loop keeps the
// bit register, the table pointers and the write position in locals, so byte stores into the
// window cannot force them back to memory; a match copies in 8-byte steps straight out of a
// linear history, short distances included, with no wrap to test; and output reaches the frame in
// pieces of 64 KiB instead of a call per byte.
#include "compress/lh5/lh5_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "compress/codec/history.h"
#include "compress/exceptions.h"

namespace presetup {

namespace {

// Zero-run symbols of the pre-tree: 1 zero, 3 to 18 zeros, 20 to 531 zeros.
constexpr uint16_t kRunOfOne = 0;
constexpr uint16_t kShortRun = 1;
constexpr uint16_t kLongRun = 2;
constexpr uint8_t kShortRunBits = 4;
constexpr uint8_t kLongRunBits = 9;

constexpr uint16_t kEntryLengthMask = (1u << kLH5EntryLengthBits) - 1;
// Entries below this are literals: the fast loop tells them apart with one comparison.
constexpr unsigned kFirstLengthEntry = 256u << kLH5EntryLengthBits;

// The most bits one item takes: a character/length code, a position code and its extra bits. The
// fast loop reads them all after a single word refill, which guarantees 56.
constexpr unsigned kItemBits = 2 * kLH5MaxCodeLength + (kLH5PositionSymbols - 2);
static_assert(kItemBits <= 56, "one word refill covers a whole item");

// A symbol of a code whose table has tableBits bits, from its table entry, walking the nodes
// below the table for a longer code. Needs 16 valid bits.
inline unsigned DecodeEntry(TBitReader& bits, unsigned entry, unsigned tableBits, uint16_t symbols,
                            const uint8_t* lengths, const uint16_t* left, const uint16_t* right) {
  unsigned c = entry >> kLH5EntryLengthBits;
  if (c < symbols) [[likely]] {
    bits.Drop(entry & kEntryLengthMask);
    return c;
  }
  // A complete code (the only kind BuildDecodeTable accepts) sets every node on the way, so the
  // walk ends within 16 bits.
  const uint64_t look = bits.Bits() << tableBits;
  for (unsigned k = 63; c >= symbols; --k) c = ((look >> k) & 1) ? right[c] : left[c];
  bits.Drop(lengths[c]);
  return c;
}

// The same, looking the entry up.
inline unsigned DecodeSymbol(TBitReader& bits, const uint16_t* table, unsigned tableBits,
                             uint16_t symbols, const uint8_t* lengths, const uint16_t* left,
                             const uint16_t* right) {
  return DecodeEntry(bits, table[bits.Peek(tableBits)], tableBits, symbols, lengths, left, right);
}

// Heap storage whose contents are written before they are read; a failure is the platform's
// out-of-memory exception, which callers catch with every other platform failure.
std::unique_ptr<TLH5Buffers> ObtainBuffers() {
  std::unique_ptr<TLH5Buffers> block(new (std::nothrow) TLH5Buffers);
  if (!block) throw EOutOfMemory();
  return block;
}

}  // namespace

void TLH5Decoder::AllocateLH5Buffers() {
  Buffers = ObtainBuffers();
  BlockCodesLeft = 0;
}

void TLH5Decoder::ReadShortLengths(uint16_t alphabetSize, uint8_t countBits, int16_t zeroRunAfter) {
  uint8_t* const lengths = Buffers->ShortLengths;
  uint16_t* const table = Buffers->ShortTable;
  const unsigned n = Bits.Read<kLH5InputEnd>(countBits);
  if (n == 0) {
    const unsigned v = Bits.Read<kLH5InputEnd>(countBits);
    // A value at or above the symbol count would later be taken for a node number.
    if (v >= alphabetSize) throw ELZHBadDecodeTable();
    std::fill(lengths, lengths + alphabetSize, uint8_t{0});
    std::fill(table, table + (1u << kLH5ShortTableBits), static_cast<uint16_t>(v));
    return;
  }
  unsigned i = 0;
  while (i < n) {
    // Lengths 0 to 6 take 3 bits; 7 and up are 111 followed by one 1 per unit above 7 and a 0.
    Bits.Ensure<kLH5InputEnd>(16);
    const unsigned lookAhead = Bits.Peek(16);
    unsigned L = lookAhead >> 13;
    if (L == 7) {
      for (unsigned mask = 1u << 12; mask != 0 && (lookAhead & mask) != 0; mask >>= 1) ++L;
    }
    if (L > kLH5MaxCodeLength) throw ELZHBadDecodeTable();
    Bits.Drop(L < 7 ? 3 : L - 3);
    lengths[i++] = static_cast<uint8_t>(L);
    if (static_cast<int>(i) == zeroRunAfter) {
      const unsigned z = Bits.Read<kLH5InputEnd>(2);
      std::fill(lengths + i, lengths + i + z, uint8_t{0});
      i += z;
    }
  }
  if (i < alphabetSize) std::fill(lengths + i, lengths + alphabetSize, uint8_t{0});
  BuildDecodeTable(alphabetSize, lengths, kLH5ShortTableBits, table, Buffers->LeftChild,
                   Buffers->RightChild, kLH5NodeCapacity);
}

void TLH5Decoder::ReadCharLengths() {
  TLH5Buffers& b = *Buffers;
  uint8_t* const lengths = b.CharLengths;
  const unsigned n = Bits.Read<kLH5InputEnd>(kLH5CharCountBits);
  if (n == 0) {
    const unsigned v = Bits.Read<kLH5InputEnd>(kLH5CharCountBits);
    if (v >= kLH5CharSymbols) throw ELZHBadDecodeTable();
    std::fill(lengths, lengths + kLH5CharSymbols, uint8_t{0});
    std::fill(b.CharTable, b.CharTable + (1u << kLH5CharTableBits), static_cast<uint16_t>(v));
    return;
  }
  unsigned i = 0;
  while (i < n) {
    // The pre-tree's table entries hold plain symbols here: lengths are packed in afterwards.
    Bits.Ensure<kLH5InputEnd>(16);
    const unsigned lookAhead = Bits.Peek(16);
    unsigned c = b.ShortTable[lookAhead >> (16 - kLH5ShortTableBits)];
    for (unsigned mask = 1u << (15 - kLH5ShortTableBits); c >= kLH5PreTreeSymbols; mask >>= 1)
      c = (lookAhead & mask) ? b.RightChild[c] : b.LeftChild[c];
    Bits.Drop(b.ShortLengths[c]);
    if (c > kLongRun) {
      lengths[i++] = static_cast<uint8_t>(c - 2);
      continue;
    }
    unsigned zeros;
    if (c == kRunOfOne)
      zeros = 1;
    else if (c == kShortRun)
      zeros = Bits.Read<kLH5InputEnd>(kShortRunBits) + 3u;
    else
      zeros = Bits.Read<kLH5InputEnd>(kLongRunBits) + 20u;
    if (i + zeros > static_cast<unsigned>(kLH5CharLengthsCapacity)) throw ELZHBadDecodeTable();
    std::fill(lengths + i, lengths + i + zeros, uint8_t{0});
    i += zeros;
  }
  if (i < kLH5CharSymbols) std::fill(lengths + i, lengths + kLH5CharSymbols, uint8_t{0});
  BuildDecodeTable(kLH5CharSymbols, lengths, kLH5CharTableBits, b.CharTable, b.LeftChild,
                   b.RightChild, kLH5NodeCapacity);
}

namespace {

void PackLengths(uint16_t* table, unsigned entries, const uint8_t* lengths, uint16_t symbols) {
  for (unsigned i = 0; i < entries; ++i) {
    const unsigned v = table[i];
    table[i] = static_cast<uint16_t>(v << kLH5EntryLengthBits | (v < symbols ? lengths[v] : 0));
  }
}

}  // namespace

void TLH5Decoder::ReadBlockHead() {
  BlockCodesLeft = static_cast<uint16_t>(Bits.Read<kLH5InputEnd>(16));
  ReadShortLengths(kLH5PreTreeSymbols, kLH5PreTreeCountBits, kLH5PreTreeZeroRunAfter);
  ReadCharLengths();
  ReadShortLengths(kLH5PositionSymbols, kLH5PositionCountBits, -1);
  TLH5Buffers& b = *Buffers;
  PackLengths(b.CharTable, 1u << kLH5CharTableBits, b.CharLengths, kLH5CharSymbols);
  PackLengths(b.ShortTable, 1u << kLH5ShortTableBits, b.ShortLengths, kLH5PositionSymbols);
  // A code of length L takes 2^-L of the code space, which is the share of the stream its
  // symbol was coded for; the length whose literals take the most space is the likeliest.
  uint32_t share[kLH5CharTableBits + 1] = {};
  for (unsigned s = 0; s < 256; ++s)
    if (b.CharLengths[s] != 0 && b.CharLengths[s] <= kLH5CharTableBits)
      share[b.CharLengths[s]] += 1u << (kLH5CharTableBits - b.CharLengths[s]);
  LikelyLiteralLength = static_cast<unsigned>(std::max_element(share + 1, std::end(share)) - share);
}

void TLH5Decoder::Expand(Longint expectedSize) {
  AllocateLH5Buffers();
  TLH5Buffers& b = *Buffers;
  uint8_t* const window = b.Window;
  // The history before the first byte reads as spaces.
  std::memset(window, 0x20, kLH5WindowSize);
  const uint16_t* const charTable = b.CharTable;
  const uint16_t* const shortTable = b.ShortTable;
  const uint16_t* const left = b.LeftChild;
  const uint16_t* const right = b.RightChild;
  const uint8_t* const charLengths = b.CharLengths;
  const uint8_t* const shortLengths = b.ShortLengths;

  uint8_t* out = window + kLH5WindowSize;     // where the next byte goes
  uint8_t* handed = window + kLH5WindowSize;  // output before this has gone to the frame
  uint8_t* const roomEnd = window + kLH5WindowSize + kLH5OutputRoom;

  // 64 bits: a last match may carry the count past the largest signed 32-bit value.
  int64_t left64 = expectedSize;  // bytes still expected
  TBitReader bits = Bits;
  uint16_t blockLeft = BlockCodesLeft;
  unsigned likely = LikelyLiteralLength;
  // The frame's source still open: word refills allowed. Only the slow steps can change it.
  bool open = !frame_.SourceExhausted;
  try {
    while (left64 > 0) {
      // Up to the expected end or the end of the room, whichever comes first.
      uint8_t* const stop = RunStop(out, roomEnd, left64);
      uint8_t* const start = out;
      while (out < stop) {
        if (blockLeft == 0) [[unlikely]] {
          Bits = bits;
          ReadBlockHead();
          bits = Bits;
          blockLeft = BlockCodesLeft;
          likely = LikelyLiteralLength;
          open = !frame_.SourceExhausted;
        }
        --blockLeft;  // a count of 0 thus stands for 65536 symbols
        unsigned entry;
        if (open && bits.WordInBuffer()) [[likely]] {
          bits.RefillWord();
          const uint64_t look = bits.Bits();
          entry = charTable[look >> (64 - kLH5CharTableBits)];
          // Looked up at once, not after the first: the entry behind a literal of the likely
          // length (44 bits are left behind any literal of up to 12).
          const unsigned next = charTable[(look << likely) >> (64 - kLH5CharTableBits)];
          if (entry < kFirstLengthEntry) {
            // A literal; the second one comes along when the guess was right, the block has one
            // more symbol and the run has room for it. No branch: both bytes are stored, and the
            // second is overwritten when it does not count.
            const unsigned firstLength = entry & kEntryLengthMask;
            const unsigned both = static_cast<unsigned>(firstLength == likely) &
                                  static_cast<unsigned>(next < kFirstLengthEntry) &
                                  static_cast<unsigned>(blockLeft != 0) &
                                  static_cast<unsigned>(stop - out >= 2);
            out[0] = static_cast<uint8_t>(entry >> kLH5EntryLengthBits);
            out[1] = static_cast<uint8_t>(next >> kLH5EntryLengthBits);
            out += 1 + both;
            blockLeft = static_cast<uint16_t>(blockLeft - both);
            bits.Drop(firstLength + (both ? next & kEntryLengthMask : 0));
            continue;
          }
        } else {
          bits.Ensure<kLH5InputEnd>(kLH5MaxCodeLength);
          open = !frame_.SourceExhausted;
          entry = charTable[bits.Peek(kLH5CharTableBits)];
        }
        const unsigned c =
            DecodeEntry(bits, entry, kLH5CharTableBits, kLH5CharSymbols, charLengths, left, right);
        if (c < 256) {
          *out++ = static_cast<uint8_t>(c);
          continue;
        }
        const unsigned length = c - 256u + kLH5MinMatch;
        if (bits.Count() < kLH5MaxCodeLength) {
          bits.Ensure<kLH5InputEnd>(kLH5MaxCodeLength);
          open = !frame_.SourceExhausted;
        }
        const unsigned p = DecodeSymbol(bits, shortTable, kLH5ShortTableBits, kLH5PositionSymbols,
                                        shortLengths, left, right);
        unsigned distance = p + 1;
        if (p > 1) {
          const unsigned extra = p - 1;
          if (bits.Count() < extra) {
            bits.Ensure<kLH5InputEnd>(extra);
            open = !frame_.SourceExhausted;
          }
          distance = (1u << extra) + bits.Peek(extra) + 1;
          bits.Drop(extra);
        }
        CopyMatch(out, distance, length);
        out += length;
      }
      left64 -= out - start;
      EndRun(frame_, window, kLH5WindowSize, roomEnd, handed, out, left64);
    }
  } catch (...) {
    // What was decoded before the failure still reaches the frame, as if handed byte by byte.
    try {
      HandOverOutput(frame_, handed, out);
    } catch (...) {
    }
    throw;
  }
  Bits = bits;
  BlockCodesLeft = blockLeft;
  Bits.ReportEnd();
}

void ExpandLH5(TCodecFrame& frame, Longint expectedSize) {
  if (expectedSize == 0) return;
  TLH5Decoder decoder(frame);
  decoder.Expand(expectedSize);
}

}  // namespace presetup
