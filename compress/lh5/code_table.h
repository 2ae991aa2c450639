// The three canonical Huffman codes of an LH5 block and their fast decode tables.
//
// A decode table is indexed by the top tableBits bits of the look-ahead. A code no longer than
// tableBits fills 2^(tableBits - length) consecutive entries with its symbol, so it decodes with
// one lookup; a longer code's entry holds a node number (a value at or above the code's symbol
// count), and the remaining bits are followed through LeftChild / RightChild.
#pragma once

#include <cstdint>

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
constexpr uint8_t kLH5MaxCodeLength = 16;

constexpr uint16_t kLH5WindowSize = 8192;
constexpr uint16_t kLH5MinMatch = 3;
constexpr uint16_t kLH5MaxMatch = 256;

// Capacities of the code arrays. CharLengths has one spare entry (a count of 511 stores a 511th
// length there) and ShortLengths room for any 5-bit count; the node arrays hold the character
// code's nodes (510 and up) above the few nodes of the two short codes.
constexpr int kLH5CharLengthsCapacity = 511;
constexpr int kLH5CharTableCapacity = 4097;
constexpr int kLH5ShortLengthsCapacity = 129;
constexpr int kLH5ShortTableCapacity = 257;
constexpr int kLH5NodeCapacity = 1020;

// Fills table (2^tableBits entries) and the node arrays from the code lengths of alphabetSize
// symbols. lengths is untrusted: unless it describes a complete prefix code of lengths 1 to 16
// (code space used exactly once), it raises ELZHBadDecodeTable and decoding must stop. A
// complete code leaves no table entry or node child unset on any path a lookup can take, so
// decoding through the result never leaves the arrays and every walk ends within 16 bits.
void BuildDecodeTable(uint16_t alphabetSize, const uint8_t* lengths, uint8_t tableBits,
                      uint16_t* table, uint16_t* LeftChild, uint16_t* RightChild);

}  // namespace presetup
