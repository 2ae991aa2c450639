// Where the speed comes from:
// - the bits sit in a 64-bit register topped up with one word load per item, so that a whole item
//   (a code of up to 16 bits, a position code of up to 16 and 12 extra bits) needs no further
//   check, and the next table lookup is made before the top-up;
// - per block, fast tables give in one lookup everything a symbol needs: one or two literals
//   with the bits they take, a match length, or a distance with its extra bits;
// - the loop works out in advance how many items it can take before the input, the output or
//   the block could run short, and takes them with no further test (the fast batch); only near
//   those ends does it go one item at a time (the careful step);
// - a match copies in 8-byte steps straight out of a linear history (common/history.h), short
//   distances included, with no wrap to test;
// - a block whose code is the identity on bytes is copied, not decoded;
// - output reaches the frame in pieces of 256 KiB instead of a call per byte.
#include "compress/lh5/lh5_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "compress/common/exceptions.h"
#include "compress/common/history.h"

namespace presetup {

namespace {

// Zero-run symbols of the pre-tree: 1 zero, 3 to 18 zeros, 20 to 531 zeros.
constexpr uint16_t kRunOfOne = 0;
constexpr uint16_t kShortRun = 1;
constexpr uint16_t kLongRun = 2;
constexpr uint8_t kShortRunBits = 4;
constexpr uint8_t kLongRunBits = 9;

// A FastChar entry. Literals: the bits taken (low byte), the count of literals (1 or 2, bits 8-9)
// and the literals themselves (bits 16-23 and 24-31). A match: kNotLiteral, the bits taken and
// the match length (bits 16-31). A code longer than the table: kNotLiteral | kLongCode and the
// node number to walk from (bits 16-31).
constexpr uint32_t kNotLiteral = 0x8000;
constexpr uint32_t kLongCode = 0x4000;
constexpr unsigned kCountShift = 8;
constexpr unsigned kValueShift = 16;
// A FastPosition entry: the bits of the code and its extra bits together (low byte), and, as a
// signed number in the 24 bits above, what to add to those bits read as one number to get the
// distance; or kLongPosition for a code longer than the table.
constexpr uint32_t kLongPosition = 0x80;
constexpr unsigned kPositionBitsMask = 0x3f;

// The most bits one item takes: a character/length code, a position code and its extra bits. The
// fast loop reads them all after a single word refill, which guarantees 56.
constexpr unsigned kItemBits = 2 * kLH5MaxCodeLength + (kLH5PositionSymbols - 2);
static_assert(kItemBits <= 56, "one word refill covers a whole item");
// A step of literals takes two table entries, a step of a match a whole item; either leaves the
// table's bits for the next step's lookup, which comes before its refill.
static_assert(2 * kLH5CharTableBits <= kItemBits && 56 - kItemBits >= kLH5CharTableBits,
              "every step leaves a table's bits behind");
static_assert(kLH5CharSymbols <= 1u << 16 && kLH5NodeCapacity <= 1u << 16 &&
                  kLH5MaxMatch < 1u << 16,
              "symbols, node numbers and match lengths fit the upper half of an entry");
static_assert(kLH5ShortTableBits + kLH5PositionSymbols - 2 <= kPositionBitsMask,
              "a position code and its extra bits fit the low bits of an entry");
// Four literals at most per step of the fast loop, and the longest match.
constexpr unsigned kFastSymbols = 4;
constexpr unsigned kFastOutput = kLH5MaxMatch;

// The symbol of a code longer than its table, from the node its table entry holds: walks the
// bits behind the table's. Needs 16 valid bits. A complete code (the only kind BuildDecodeTable
// accepts) sets every node on the way, so the walk ends within 16 bits.
inline unsigned WalkLongCode(TBitReader& bits, unsigned node, unsigned tableBits, uint16_t symbols,
                             const uint8_t* lengths, const uint16_t* left, const uint16_t* right) {
  unsigned c = node;
  const uint64_t look = bits.Bits() << tableBits;
  for (unsigned k = 63; c >= symbols; --k) c = ((look >> k) & 1) ? right[c] : left[c];
  bits.Drop(lengths[c]);
  return c;
}

// A symbol through a decode table, walking the nodes below it for a longer code. Needs 16 valid
// bits.
inline unsigned DecodeSymbol(TBitReader& bits, const uint16_t* table, unsigned tableBits,
                             uint16_t symbols, const uint8_t* lengths, const uint16_t* left,
                             const uint16_t* right) {
  const unsigned c = table[bits.Peek(tableBits)];
  if (c < symbols) [[likely]] {
    bits.Drop(lengths[c]);
    return c;
  }
  return WalkLongCode(bits, c, tableBits, symbols, lengths, left, right);
}

// The distance of position symbol p, whose extra bits follow in the reader and are valid.
inline unsigned ReadDistance(TBitReader& bits, unsigned p) {
  const unsigned extra = LH5PositionExtraBits(p);
  if (extra == 0) return LH5PositionBase(p) + 1;
  const unsigned distance = LH5PositionBase(p) + bits.Peek(extra) + 1;
  bits.Drop(extra);
  return distance;
}

// Stores two bytes, the first from the low byte of v, with one store.
inline void StoreTwo(uint8_t* out, uint32_t v) {
  auto two = static_cast<uint16_t>(v);
  if constexpr (std::endian::native == std::endian::big) two = __builtin_bswap16(two);
  std::memcpy(out, &two, 2);
}

// Stores the eight bytes of v, the most significant first, with one store.
inline void StoreEight(uint8_t* out, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(out, &v, 8);
}

// Steps of seven bytes of an identity block that are sure to find a word buffered at every
// refill, as many bytes left in the block and room before the stop.
inline unsigned CopySteps(const TBitReader& bits, uint32_t blockLeft, const uint8_t* out,
                          const uint8_t* stop) {
  const size_t buffered = bits.BytesBuffered();
  if (buffered < 8 + 7) return 0;
  return static_cast<unsigned>(
      std::min({(buffered - 8) / 7, static_cast<size_t>(stop - out) / 7, size_t{blockLeft / 7}}));
}

// Steps of the fast loop that are sure to find a word buffered at every refill, symbols left in
// the block and room for a whole match: a step takes at most kItemBits and so moves the input at
// most 6 bytes (the register holds some of them already); 0 when not even one is sure.
inline unsigned FastSteps(const TBitReader& bits, uint32_t blockLeft, const uint8_t* out,
                          const uint8_t* fastStop) {
  constexpr size_t kStepBytes = (kItemBits + 7) / 8;
  const size_t buffered = bits.BytesBuffered();
  if (out > fastStop || buffered < 2 * 8 + kStepBytes) return 0;
  const size_t byInput = (buffered - 2 * 8) / kStepBytes;
  const size_t byOutput = static_cast<size_t>(fastStop - out) / kFastOutput + 1;
  return static_cast<unsigned>(std::min({byInput, byOutput, size_t{blockLeft / kFastSymbols}}));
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

// The fast character/length table from the decode table: where a literal's code leaves room for
// a second literal's whole code within the table's bits, the entry holds both.
//
// A code of length L fills 2^(12 - L) entries from a multiple of that, and behind it the entries
// differ only in the bits r that follow it. What those bits hold is the same for every literal of
// that length: the pair part of entry r is worked out once per length, and the entries of each
// literal are its own part plus those.
void BuildFastCharTable(const uint16_t* table, const uint8_t* lengths, uint32_t* fast) {
  constexpr unsigned kSize = 1u << kLH5CharTableBits;
  // The pair parts for length L start at pairStart[L]: 2^(12 - L) of them, 4095 in all.
  uint32_t pairs[kSize];
  unsigned pairStart[kLH5CharTableBits + 1] = {};
  bool pairsMade[kLH5CharTableBits + 1] = {};
  for (unsigned L = 2; L <= kLH5CharTableBits; ++L)
    pairStart[L] = pairStart[L - 1] + (kSize >> (L - 1));
  const auto pairsFor = [&](unsigned L) {
    uint32_t* const part = pairs + pairStart[L];
    for (unsigned r = 0; r < kSize >> L; ++r) {
      const unsigned next = table[r << L];
      const unsigned nextLength = next < 256 ? lengths[next] : kLH5CharTableBits + 1;
      part[r] =
          nextLength <= kLH5CharTableBits - L ? next << 24 | 1u << kCountShift | nextLength : 0;
    }
    pairsMade[L] = true;
    return part;
  };
  for (unsigned i = 0; i < kSize;) {
    const unsigned c = table[i];
    if (c >= kLH5CharSymbols) {
      fast[i++] = kNotLiteral | kLongCode | c << kValueShift;
      continue;
    }
    const unsigned length = lengths[c];
    if (length == 0) {
      // A code of one symbol, costing no bits: the whole table is that symbol, twice for a literal.
      const uint32_t entry = c >= 256 ? kNotLiteral | (c - 256 + kLH5MinMatch) << kValueShift
                                      : (c << 8 | c) << kValueShift | 2u << kCountShift;
      std::fill(fast, fast + kSize, entry);
      return;
    }
    const unsigned span = kSize >> length;
    if (c >= 256) {
      std::fill(fast + i, fast + i + span,
                kNotLiteral | (c - 256 + kLH5MinMatch) << kValueShift | length);
    } else {
      const uint32_t* const part = pairsMade[length] ? pairs + pairStart[length] : pairsFor(length);
      const uint32_t single = c << kValueShift | 1u << kCountShift | length;
      for (unsigned r = 0; r < span; ++r) fast[i + r] = single + part[r];
    }
    i += span;
  }
}

// The fast position table: a code, its extra bits and the distance they give, read as one number.
void BuildFastPositionTable(const uint16_t* table, const uint8_t* lengths, uint32_t* fast) {
  for (unsigned i = 0; i < 1u << kLH5ShortTableBits; ++i) {
    const unsigned p = table[i];
    if (p >= kLH5PositionSymbols) {
      fast[i] = kLongPosition;
      continue;
    }
    const unsigned length = lengths[p];
    const unsigned extra = LH5PositionExtraBits(p);
    const auto base = static_cast<int32_t>(LH5PositionBase(p) + 1);
    // The code itself is the top `length` bits of the index; read together with the extra bits
    // it counts code << extra too much.
    const int32_t code = static_cast<int32_t>(i >> (kLH5ShortTableBits - length));
    const int32_t adjust = base - (code << extra);
    fast[i] = static_cast<uint32_t>(adjust) << 8 | (length + extra);
  }
}

// The fast-table entry's distance: its bits (code and extra bits, at most 20) read as one number,
// adjusted. A shift of 63 - n after one of 1 reads n bits, none when n is 0.
inline unsigned FastDistance(uint64_t look, uint32_t entry) {
  const unsigned n = entry & kPositionBitsMask;
  return static_cast<unsigned>(static_cast<int32_t>((look >> 1) >> (63 - n)) +
                               (static_cast<int32_t>(entry) >> 8));
}

}  // namespace

void TLH5Decoder::ReadBlockHead() {
  BlockCodesLeft = static_cast<uint16_t>(Bits.Read<kLH5InputEnd>(16));
  ReadShortLengths(kLH5PreTreeSymbols, kLH5PreTreeCountBits, kLH5PreTreeZeroRunAfter);
  ReadCharLengths();
  ReadShortLengths(kLH5PositionSymbols, kLH5PositionCountBits, -1);
  TLH5Buffers& b = *Buffers;
  BuildFastCharTable(b.CharTable, b.CharLengths, b.FastChar);
  BuildFastPositionTable(b.ShortTable, b.ShortLengths, b.FastPosition);
  // Every literal 8 bits long and no match: the canonical code of each byte is the byte itself.
  IdentityBlock =
      std::all_of(b.CharLengths, b.CharLengths + 256, [](uint8_t n) { return n == 8; }) &&
      std::all_of(b.CharLengths + 256, b.CharLengths + kLH5CharSymbols,
                  [](uint8_t n) { return n == 0; });
}

namespace {

// The state of the decoding loop, handed to its three steps below as one argument. The loop keeps
// it in a local, which the compiler holds in registers once the steps are inlined.
struct TLH5Loop {
  TBitReader bits;
  uint8_t* out;  // where the next byte goes
  // Symbols left in the block; a block head's count of 0 stands for 65536.
  uint32_t blockLeft;
  bool identity;  // the block's code is the identity on bytes (TLH5Decoder::IdentityBlock)
  const uint32_t* fastChar;
  const uint32_t* fastPosition;
  const uint16_t* charTable;
  const uint16_t* shortTable;
  const uint16_t* left;
  const uint16_t* right;
  const uint8_t* charLengths;
  const uint8_t* shortLengths;
  const TOutputWindow& window;
};

// The identity copy: the bytes of an identity block, seven at a time out of the register.
// Assumes the block is an identity block and the frame's source is open; takes only the steps
// CopySteps allows, so every refill finds a word buffered.
[[gnu::always_inline]] inline void CopyIdentity(TLH5Loop& s, const uint8_t* stop) {
  for (unsigned steps; (steps = CopySteps(s.bits, s.blockLeft, s.out, stop)) != 0;) do {
      s.bits.RefillWord();
      StoreEight(s.out, s.bits.Bits());
      s.bits.Drop(7 * 8);
      s.out += 7;
      s.blockLeft -= 7;
    } while (--steps != 0);
}

// The fast batch: items with no test of the input, the block or the room. Assumes the frame's
// source is open (nothing in here can close it); takes only the steps FastSteps allows, so that
// every refill finds a word buffered, the block holds every symbol of the batch and a whole match
// fits before the stop.
[[gnu::always_inline]] inline void FastBatch(TLH5Loop& s, const uint8_t* fastStop) {
  TBitReader& bits = s.bits;
  uint8_t*& out = s.out;
  for (unsigned steps; (steps = FastSteps(bits, s.blockLeft, out, fastStop)) != 0;) {
    if (bits.Count() < kLH5CharTableBits) bits.RefillWord();
    do {
      // A step looks its first entry up before the refill, which only adds bits below the
      // table's that every step leaves behind, so that the lookup and the word load overlap.
      PRESETUP_ASSERT(bits.Count() >= kLH5CharTableBits);
      const uint32_t entry = s.fastChar[bits.Bits() >> (64 - kLH5CharTableBits)];
      bits.RefillWord();
      if (!(entry & kNotLiteral)) {
        // One or two literals, and the entry behind them when it holds literals too.
        unsigned n = (entry >> kCountShift) & 3;
        StoreTwo(out, entry >> kValueShift);
        bits.Drop(entry & 0xff);
        const uint32_t next = s.fastChar[bits.Bits() >> (64 - kLH5CharTableBits)];
        if (!(next & kNotLiteral)) {
          StoreTwo(out + n, next >> kValueShift);
          n += (next >> kCountShift) & 3;
          bits.Drop(next & 0xff);
        }
        out += n;
        s.blockLeft -= n;
        continue;
      }
      --s.blockLeft;
      unsigned length;
      if (!(entry & kLongCode)) [[likely]] {
        length = entry >> kValueShift;
        bits.Drop(entry & 0xff);
      } else {
        const unsigned c = WalkLongCode(bits, entry >> kValueShift, kLH5CharTableBits,
                                        kLH5CharSymbols, s.charLengths, s.left, s.right);
        if (c < 256) {
          *out++ = static_cast<uint8_t>(c);
          continue;
        }
        length = c - 256 + kLH5MinMatch;
      }
      const uint64_t position = bits.Bits();
      const uint32_t p = s.fastPosition[position >> (64 - kLH5ShortTableBits)];
      unsigned distance;
      if (!(p & kLongPosition)) [[likely]] {
        distance = FastDistance(position, p);
        bits.Drop(p & kPositionBitsMask);
      } else {
        distance = ReadDistance(
            bits,
            WalkLongCode(bits, s.shortTable[position >> (64 - kLH5ShortTableBits)],
                         kLH5ShortTableBits, kLH5PositionSymbols, s.shortLengths, s.left, s.right));
      }
      s.window.CheckMatch(out, distance, TOutputWindow::ShortCopyReach(length));
      CopyShortMatch(out, distance, length);
      out += length;
    } while (--steps != 0);
  }
}

// The careful step: one item, reading a block head first where one is due. Assumes nothing about
// the input (bytes come one at a time, by the end-of-input rule) and only that the room holds a
// whole match.
[[gnu::always_inline]] inline void CarefulStep(TLH5Decoder& decoder, TLH5Loop& s) {
  TBitReader& bits = s.bits;
  if (s.blockLeft == 0) [[unlikely]] {
    decoder.Bits = bits;
    decoder.ReadBlockHead();
    bits = decoder.Bits;
    s.blockLeft = decoder.BlockCodesLeft == 0 ? 65536u : decoder.BlockCodesLeft;
    s.identity = decoder.IdentityBlock;
  }
  --s.blockLeft;
  bits.Ensure<kLH5InputEnd>(kLH5MaxCodeLength);
  const unsigned c = DecodeSymbol(bits, s.charTable, kLH5CharTableBits, kLH5CharSymbols,
                                  s.charLengths, s.left, s.right);
  if (c < 256) {
    *s.out++ = static_cast<uint8_t>(c);
    return;
  }
  const unsigned length = c - 256u + kLH5MinMatch;
  bits.Ensure<kLH5InputEnd>(kLH5MaxCodeLength);
  const unsigned p = DecodeSymbol(bits, s.shortTable, kLH5ShortTableBits, kLH5PositionSymbols,
                                  s.shortLengths, s.left, s.right);
  const unsigned extra = LH5PositionExtraBits(p);
  if (extra != 0) bits.Ensure<kLH5InputEnd>(extra);
  const unsigned distance = ReadDistance(bits, p);
  s.window.CheckMatch(s.out, distance, TOutputWindow::CopyReach(length));
  CopyMatch(s.out, distance, length);
  s.out += length;
}

}  // namespace

void TLH5Decoder::Expand(Longint expectedSize) {
  AllocateLH5Buffers();
  TLH5Buffers& b = *Buffers;
  // The history before the first byte reads as spaces.
  std::memset(b.Window, 0x20, kLH5WindowSize);
  TOutputWindow window(frame_, b.Window, kLH5WindowSize, kLH5OutputRoom, kLH5WindowCapacity);
  TLH5Loop s{Bits,           nullptr,        BlockCodesLeft, IdentityBlock, b.FastChar,
             b.FastPosition, b.CharTable,    b.ShortTable,   b.LeftChild,   b.RightChild,
             b.CharLengths,  b.ShortLengths, window};
  window.Expand(expectedSize, s.out, [&](uint8_t* stop) {
    // The fast steps run while a whole match fits before the stop.
    uint8_t* const fastStop = stop - kFastOutput;
    while (s.out < stop) {
      if (!frame_.SourceExhausted) {
        if (s.identity) CopyIdentity(s, stop);
        FastBatch(s, fastStop);
        if (s.out >= stop) break;
      }
      CarefulStep(*this, s);
    }
  });
  Bits = s.bits;
  BlockCodesLeft = static_cast<uint16_t>(s.blockLeft);
  Bits.ReportEnd();
}

void ExpandLH5(TCodecFrame& frame, Longint expectedSize) {
  if (expectedSize == 0) return;
  TLH5Decoder decoder(frame);
  decoder.Expand(expectedSize);
}

}  // namespace presetup
