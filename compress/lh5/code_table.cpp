#include "compress/lh5/code_table.h"

#include <algorithm>

#include "compress/exceptions.h"

namespace presetup {

void BuildDecodeTable(uint16_t alphabetSize, const uint8_t* lengths, uint8_t tableBits,
                      uint16_t* table, uint16_t* LeftChild, uint16_t* RightChild) {
  // Code space is counted in units of 2^-16: a code of length L takes 2^(16 - L) of the 65536.
  uint32_t count[kLH5MaxCodeLength + 1] = {};
  for (uint16_t s = 0; s < alphabetSize; ++s) {
    if (lengths[s] > kLH5MaxCodeLength) throw ELZHBadDecodeTable();
    ++count[lengths[s]];
  }
  uint32_t weight[kLH5MaxCodeLength + 2] = {};
  uint32_t start[kLH5MaxCodeLength + 2] = {};
  uint32_t sum = 0;
  for (int L = 1; L <= kLH5MaxCodeLength; ++L) {
    weight[L] = 1u << (kLH5MaxCodeLength - L);
    start[L] = sum;
    sum += weight[L] * count[L];
  }
  start[kLH5MaxCodeLength + 1] = sum;
  // The whole sum, not just its low 16 bits: an empty set (sum 0) would leave the table as it
  // was, and an over-full one (a multiple of 65536 above it) would run past the table and the
  // node arrays.
  if (sum != 65536) throw ELZHBadDecodeTable();

  const unsigned shift = 16u - tableBits;
  for (int L = 1; L <= tableBits; ++L) {
    start[L] >>= shift;
    weight[L] >>= shift;
  }
  // Entries from first up root the trees of the longer codes; 0 marks one that has no node yet.
  const uint32_t tableSize = 1u << tableBits;
  const uint32_t first = start[tableBits + 1] >> shift;
  if (first < tableSize) std::fill(table + first, table + tableSize, uint16_t{0});

  uint32_t nextNode = alphabetSize;
  for (uint16_t s = 0; s < alphabetSize; ++s) {
    const unsigned L = lengths[s];
    if (L == 0) continue;
    const uint32_t next = start[L] + weight[L];
    if (L <= tableBits) {
      std::fill(table + start[L], table + next, s);
    } else {
      uint16_t* slot = &table[start[L] >> shift];
      uint32_t code = (start[L] << tableBits) & 0xFFFF;
      for (unsigned depth = L - tableBits; depth > 0; --depth) {
        if (*slot == 0) {
          // A complete code never needs more nodes than symbols; this only guards the arrays.
          if (nextNode >= kLH5NodeCapacity) throw ELZHBadDecodeTable();
          LeftChild[nextNode] = 0;
          RightChild[nextNode] = 0;
          *slot = static_cast<uint16_t>(nextNode++);
        }
        const uint16_t v = *slot;
        slot = (code & 0x8000) ? &RightChild[v] : &LeftChild[v];
        code = (code << 1) & 0xFFFF;
      }
      *slot = s;
    }
    start[L] = next;
  }
}

}  // namespace presetup
