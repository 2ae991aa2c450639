// Canonical Huffman codes: fast decode tables from code lengths, and length-limited code lengths
// from symbol frequencies.
//
// A decode table is indexed by the next tableBits bits of the stream. A code no longer than
// tableBits fills 2^(tableBits - length) consecutive entries with its symbol, so it decodes with
// one lookup; a longer code's entry holds a node number (a value at or above the code's symbol
// count), and the remaining bits are followed through LeftChild / RightChild.
#pragma once

#include <cstdint>

namespace presetup {

constexpr uint8_t kMaxCodeLength = 16;

// Fills table (2^tableBits entries) and the node arrays (nodeCapacity entries) from the code
// lengths of alphabetSize symbols. lengths is untrusted: unless it describes a complete prefix
// code of lengths 1 to 16 (code space used exactly once), it raises ELZHBadDecodeTable and
// decoding must stop. A complete code leaves no table entry or node child unset on any path a
// lookup can take, so decoding through the result never leaves the arrays and every walk ends
// within 16 bits.
void BuildDecodeTable(uint16_t alphabetSize, const uint8_t* lengths, uint8_t tableBits,
                      uint16_t* table, uint16_t* LeftChild, uint16_t* RightChild,
                      uint32_t nodeCapacity);

// Code lengths of a Huffman code for freq[0..count), no longer than maxLength, with lengths[s] =
// 0 for every symbol of frequency 0. When two or more symbols occur the lengths form a complete
// prefix code; a single symbol gets length 1 (callers code it in a one-symbol form instead).
void MakeCodeLengths(const uint32_t* freq, unsigned count, unsigned maxLength, uint8_t* lengths);

// Canonical codes for the lengths: by increasing length, and by symbol within a length.
void MakeCanonicalCodes(const uint8_t* lengths, unsigned count, uint16_t* codes);

}  // namespace presetup
