// The LH5 method's stream: LZ77 over an 8192-byte window, coded in blocks of static Huffman codes.
//
// Each block opens with a 16-bit count of character/length symbols and the code lengths of its
// three canonical codes (pre-tree, character/length, position); its symbols follow. Blocks run
// on bit-continuously, with no end marker: decoding stops when the expected size is reached.
#pragma once

#include <bit>
#include <cstdint>

#include "compress/common/huffman.h"

namespace presetup {

// Symbols of the three codes.
constexpr uint16_t kLH5PreTreeSymbols = 19;  // codes the character/length code lengths
constexpr uint16_t kLH5CharSymbols = 510;    // 0..255 literals, 256..509 match lengths 3..256
constexpr uint16_t kLH5PositionSymbols = 14;

// Bits of the length-count fields in a block head.
constexpr uint8_t kLH5PreTreeCountBits = 5;
constexpr uint8_t kLH5CharCountBits = 9;
constexpr uint8_t kLH5PositionCountBits = 4;

// The pre-tree's 2-bit zero-run field follows its third length.
constexpr int16_t kLH5PreTreeZeroRunAfter = 3;

constexpr uint8_t kLH5CharTableBits = 12;
constexpr uint8_t kLH5ShortTableBits = 8;
constexpr uint8_t kLH5MaxCodeLength = kMaxCodeLength;

constexpr uint16_t kLH5WindowSize = 8192;
constexpr uint16_t kLH5MinMatch = 3;
constexpr uint16_t kLH5MaxMatch = 256;

// Position codes: a match's distance - 1 is sent as its bit width p (0 to 13), the position
// symbol, followed by the p - 1 bits below its leading one, most significant first (none for a p
// of 0 or 1, whose distance - 1 is p itself).
constexpr unsigned LH5PositionSymbol(unsigned distanceMinus1) {
  return static_cast<unsigned>(std::bit_width(distanceMinus1));
}
// The extra bits behind position symbol p.
constexpr unsigned LH5PositionExtraBits(unsigned p) {
  return p > 1 ? p - 1 : 0;
}
// The distance - 1 of position symbol p whose extra bits are all 0; they are added to it.
constexpr unsigned LH5PositionBase(unsigned p) {
  return p > 1 ? 1u << (p - 1) : p;
}

// Capacities of the code arrays. CharLengths has one spare entry (a count of 511 stores a 511th
// length there) and ShortLengths room for any 5-bit count; the node arrays hold the character
// code's nodes (510 and up) above the few nodes of the two short codes.
constexpr int kLH5CharLengthsCapacity = 511;
constexpr int kLH5CharTableCapacity = 4097;
constexpr int kLH5ShortLengthsCapacity = 129;
constexpr int kLH5ShortTableCapacity = 257;
constexpr int kLH5NodeCapacity = 1020;

static_assert(kLH5CharLengthsCapacity >= (1 << kLH5CharCountBits) - 1,
              "every character count a block head can state has room");
static_assert(kLH5ShortLengthsCapacity >= (1 << kLH5PreTreeCountBits) + 3 &&
                  kLH5ShortLengthsCapacity >= (1 << kLH5PositionCountBits),
              "every short count, and the zero run behind the third length, has room");
static_assert(kLH5CharTableCapacity > (1 << kLH5CharTableBits) &&
                  kLH5ShortTableCapacity > (1 << kLH5ShortTableBits),
              "the tables hold every index of their bits");
// A complete code of n symbols has n - 1 inner nodes, so the nodes below the tables never
// outnumber the symbols; they are numbered from the largest symbol count up.
static_assert(kLH5NodeCapacity >= 2 * kLH5CharSymbols,
              "room for the character code's nodes above its symbols");
static_assert(LH5PositionExtraBits(kLH5PositionSymbols - 1) <= 13,
              "position extra bits fit the bit reader's 32-bit reads");
static_assert(LH5PositionSymbol(kLH5WindowSize - 1) == kLH5PositionSymbols - 1 &&
                  LH5PositionBase(kLH5PositionSymbols - 1) +
                          (1u << LH5PositionExtraBits(kLH5PositionSymbols - 1)) ==
                      kLH5WindowSize,
              "the largest position code reaches exactly the window");

}  // namespace presetup
