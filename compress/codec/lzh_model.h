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

struct TLZHModel {
  // Weights by position; NodeFreq[NodeCount] is a 0xFFFF sentinel that stops the order scan.
  uint16_t NodeFreq[NodeCount + 1];
  // First child of an internal node (the second is at NodeChild + 1), or symbol + NodeCount.
  uint16_t NodeChild[NodeCount];
  // Parent of each position (0 for the root, which ends upward walks), then the leaf position of
  // each symbol at NodeParent[NodeCount + symbol].
  uint16_t NodeParent[NodeCount + SymbolCount];

  // Builds the starting tree: every symbol has weight 1.
  void StartModel();
  // Counts one more occurrence of symbol s (0..313).
  void UpdateModel(unsigned s);
  // Halves the leaf weights (rounding up) and rebuilds the tree from them.
  void RebuildModel();
};

inline void TLZHModel::UpdateModel(unsigned s) {
  if (NodeFreq[RootNode] == FreqLimit) RebuildModel();
  unsigned c = NodeParent[NodeCount + s];
  do {
    unsigned k = ++NodeFreq[c];
    if (k > NodeFreq[c + 1]) {
      // Exchange c with the last node of the old weight; whole subtrees move with the nodes.
      // The root never gets here: the sentinel is above any weight.
      unsigned l = c + 1;
      while (k > NodeFreq[l + 1]) ++l;
      NodeFreq[c] = NodeFreq[l];
      NodeFreq[l] = static_cast<uint16_t>(k);

      unsigned i = NodeChild[c];
      NodeParent[i] = static_cast<uint16_t>(l);
      if (i < NodeCount) NodeParent[i + 1] = static_cast<uint16_t>(l);

      unsigned j = NodeChild[l];
      NodeChild[l] = static_cast<uint16_t>(i);
      NodeParent[j] = static_cast<uint16_t>(c);
      if (j < NodeCount) NodeParent[j + 1] = static_cast<uint16_t>(c);
      NodeChild[c] = static_cast<uint16_t>(j);
      c = l;
    }
    c = NodeParent[c];
  } while (c != 0);
}

}  // namespace presetup
