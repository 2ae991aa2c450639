#include "compress/common/huffman.h"

#include <algorithm>
#include <vector>

#include "compress/common/exceptions.h"

namespace presetup {

void BuildDecodeTable(uint16_t alphabetSize, const uint8_t* lengths, uint8_t tableBits,
                      uint16_t* table, uint16_t* LeftChild, uint16_t* RightChild,
                      uint32_t nodeCapacity) {
  // Code space is counted in units of 2^-16: a code of length L takes 2^(16 - L) of the 65536.
  // Counted in four interleaved tallies: runs of equal lengths (long runs of 0 are common) would
  // otherwise make each count wait for the one before.
  uint32_t tally[4][kMaxCodeLength + 1] = {};
  for (uint16_t s = 0; s < alphabetSize; ++s) {
    if (lengths[s] > kMaxCodeLength) throw ELZHBadDecodeTable();
    ++tally[s & 3][lengths[s]];
  }
  uint32_t count[kMaxCodeLength + 1];
  for (int L = 0; L <= kMaxCodeLength; ++L)
    count[L] = tally[0][L] + tally[1][L] + tally[2][L] + tally[3][L];
  uint32_t weight[kMaxCodeLength + 2] = {};
  uint32_t start[kMaxCodeLength + 2] = {};
  uint32_t sum = 0;
  for (int L = 1; L <= kMaxCodeLength; ++L) {
    weight[L] = 1u << (kMaxCodeLength - L);
    start[L] = sum;
    sum += weight[L] * count[L];
  }
  start[kMaxCodeLength + 1] = sum;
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
          if (nextNode >= nodeCapacity) throw ELZHBadDecodeTable();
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

void MakeCanonicalCodes(const uint8_t* lengths, unsigned count, uint16_t* codes) {
  unsigned perLength[kMaxCodeLength + 1] = {};
  for (unsigned s = 0; s < count; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  uint32_t next[kMaxCodeLength + 2] = {};
  for (unsigned L = 1; L <= kMaxCodeLength; ++L) next[L + 1] = (next[L] + perLength[L]) << 1;
  for (unsigned s = 0; s < count; ++s)
    if (lengths[s] != 0) codes[s] = static_cast<uint16_t>(next[lengths[s]]++);
}

void MakeCodeLengths(const uint32_t* freq, unsigned count, unsigned maxLength, uint8_t* lengths) {
  std::fill(lengths, lengths + count, uint8_t{0});
  std::vector<unsigned> order;  // used symbols by increasing frequency, then symbol
  for (unsigned s = 0; s < count; ++s)
    if (freq[s] != 0) order.push_back(s);
  const auto m = static_cast<unsigned>(order.size());
  if (m == 0) return;
  if (m == 1) {
    lengths[order[0]] = 1;
    return;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](unsigned a, unsigned b) { return freq[a] < freq[b]; });

  // Huffman tree by the two-queue method: leaves 0..m-1 in order, inner nodes from m up.
  std::vector<uint64_t> weight(2 * m - 1);
  std::vector<unsigned> parent(2 * m - 1);
  for (unsigned i = 0; i < m; ++i) weight[i] = freq[order[i]];
  unsigned leaf = 0;
  unsigned inner = m;
  auto pick = [&](unsigned built) {
    if (leaf < m && (inner >= built || weight[leaf] <= weight[inner])) return leaf++;
    return inner++;
  };
  for (unsigned built = m; built < 2 * m - 1; ++built) {
    const unsigned a = pick(built);
    const unsigned b = pick(built);
    weight[built] = weight[a] + weight[b];
    parent[a] = parent[b] = built;
  }
  std::vector<unsigned> depth(2 * m - 1, 0);
  for (unsigned i = 2 * m - 2; i-- > 0;) depth[i] = depth[parent[i]] + 1;

  // Count leaves per length, folding the over-long ones into maxLength, then restore the Kraft
  // sum: each step moves one leaf off the deepest level and splits a shallower one.
  std::vector<unsigned> perLength(std::max(maxLength, 1u) + 1, 0);
  for (unsigned i = 0; i < m; ++i) ++perLength[std::min(depth[i], maxLength)];
  uint64_t kraft = 0;
  for (unsigned L = 1; L <= maxLength; ++L) kraft += uint64_t{perLength[L]} << (maxLength - L);
  while (kraft > (uint64_t{1} << maxLength)) {
    --perLength[maxLength];
    for (unsigned L = maxLength - 1; L > 0; --L) {
      if (perLength[L] != 0) {
        --perLength[L];
        perLength[L + 1] += 2;
        break;
      }
    }
    --kraft;
  }
  // The rarest symbols get the longest codes.
  unsigned next = 0;
  for (unsigned L = maxLength; L > 0; --L)
    for (unsigned k = 0; k < perLength[L]; ++k) lengths[order[next++]] = static_cast<uint8_t>(L);
}

}  // namespace presetup
