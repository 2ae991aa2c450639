// The adaptive Huffman model of the LZH method.
//
// Both directions start from the same tree and count every symbol (a literal byte or a match
// length) once it has been coded, so the tree follows the statistics of the stream without ever
// being transmitted. Nodes sit in sibling order (weights never decrease with the position), which
// keeps the tree a Huffman tree after each increment with at most one exchange per level.
//
// The arrays are small enough to stay in L1 cache; UpdateModel is inline because both the decoder
// and the encoder call it once per symbol.
#pragma once

#include <cstdint>

namespace presetup {

// Symbols 0..255 are literal bytes, 256..313 match lengths 3..60.
constexpr unsigned SymbolCount = 314;
// Nodes of the tree; a NodeChild entry of NodeCount or more marks a leaf (symbol + NodeCount).
constexpr unsigned NodeCount = 2 * SymbolCount - 1;
constexpr unsigned RootNode = NodeCount - 1;
// Root weight at which the next update first halves every weight.
constexpr unsigned FreqLimit = 0x8000;
static_assert(FreqLimit < 0xFFFF, "no weight reaches the 0xFFFF sentinel");
static_assert(NodeCount + SymbolCount <= 0xFFFF, "positions and leaf codes fit 16 bits");

// The deepest a leaf can lie. Nodes stay in sibling order, so the tree is a Huffman tree of
// its weights; a leaf at depth d then needs a root weight of at least Fibonacci(d + 2) (every
// weight is at least 1), and the root never weighs more than FreqLimit when a symbol is read.
constexpr unsigned MaxTreeDepthFor(unsigned rootWeight) {
  unsigned a = 1, b = 1, depth = 0;  // b = Fibonacci(depth + 2)
  while (a + b <= rootWeight) {
    const unsigned next = a + b;
    a = b;
    b = next;
    ++depth;
  }
  return depth;
}
constexpr unsigned MaxTreeDepth = MaxTreeDepthFor(FreqLimit);
static_assert(MaxTreeDepth < SymbolCount, "a path fits the nodes");

struct TLZHModel {
  // Weights by position; NodeFreq[NodeCount] is a 0xFFFF sentinel that stops the order scan.
  uint16_t NodeFreq[NodeCount + 1];
  // First child of an internal node (the second is at NodeChild + 1), or symbol + NodeCount.
  uint16_t NodeChild[NodeCount];
  // Parent of each position (0 for the root, which ends upward walks), then the leaf position of
  // each symbol at NodeParent[NodeCount + symbol].
  uint16_t NodeParent[NodeCount + SymbolCount];

  // Builds the starting tree: every symbol has weight 1.
  void StartModel() noexcept;
  // Counts one more occurrence of symbol s (0..313).
  void UpdateModel(unsigned s) {
    if (NodeFreq[RootNode] == FreqLimit) RebuildModel();
    Climb(NodeParent[NodeCount + s]);
  }
  // The same, given the positions from the root down to the leaf of s that a decoder has just
  // walked (path[0] the root, path[depth] the leaf). Until the first exchange these are the
  // positions the update climbs, so their weights go up without a chain of parent lookups.
  void UpdateModelAlong(unsigned s, const uint16_t* path, unsigned depth) {
    if (NodeFreq[RootNode] == FreqLimit) {
      RebuildModel();
      Climb(NodeParent[NodeCount + s]);
      return;
    }
    for (unsigned i = depth + 1; i-- > 0;) {
      const unsigned c = path[i];
      const unsigned k = ++NodeFreq[c];
      if (k > NodeFreq[c + 1]) [[unlikely]] {
        Climb(NodeParent[Exchange(c, k)]);
        return;
      }
    }
  }
  // Halves the leaf weights (rounding up) and rebuilds the tree from them.
  void RebuildModel() noexcept;

 private:
  // Counts one more at position c and every position above it.
  void Climb(unsigned c) {
    do {
      const unsigned k = ++NodeFreq[c];
      if (k > NodeFreq[c + 1]) c = Exchange(c, k);
      c = NodeParent[c];
    } while (c != 0);
  }
  // Position c has just reached weight k, above its right neighbour: exchanges it with the last
  // node of its old weight, whole subtrees moving with the nodes, and returns that position. The
  // root never gets here: the sentinel is above any weight, and the root outweighs every other
  // node before it is counted.
  unsigned Exchange(unsigned c, unsigned k) {
    unsigned l = c + 1;
    while (k > NodeFreq[l + 1]) ++l;
    NodeFreq[c] = NodeFreq[l];
    NodeFreq[l] = static_cast<uint16_t>(k);

    const unsigned i = NodeChild[c];
    NodeParent[i] = static_cast<uint16_t>(l);
    if (i < NodeCount) NodeParent[i + 1] = static_cast<uint16_t>(l);

    const unsigned j = NodeChild[l];
    NodeChild[l] = static_cast<uint16_t>(i);
    NodeParent[j] = static_cast<uint16_t>(c);
    if (j < NodeCount) NodeParent[j + 1] = static_cast<uint16_t>(c);
    NodeChild[c] = static_cast<uint16_t>(j);
    return l;
  }
};

}  // namespace presetup
