#include "compress/lzh/lzh_model.h"

#include <cstring>

namespace presetup {

void TLZHModel::StartModel() noexcept {
  for (unsigned s = 0; s < SymbolCount; ++s) {
    NodeFreq[s] = 1;
    NodeChild[s] = static_cast<uint16_t>(s + NodeCount);
    NodeParent[s + NodeCount] = static_cast<uint16_t>(s);
  }
  // Pair the nodes from the lightest up; every pair's parent lands behind all of them.
  for (unsigned i = 0, j = SymbolCount; j < NodeCount; i += 2, ++j) {
    NodeFreq[j] = static_cast<uint16_t>(NodeFreq[i] + NodeFreq[i + 1]);
    NodeChild[j] = static_cast<uint16_t>(i);
    NodeParent[i] = static_cast<uint16_t>(j);
    NodeParent[i + 1] = static_cast<uint16_t>(j);
  }
  NodeFreq[NodeCount] = 0xFFFF;
  NodeParent[RootNode] = 0;
}

void TLZHModel::RebuildModel() noexcept {
  // Gather the leaves at the low positions, keeping their order, with halved weights.
  unsigned j = 0;
  for (unsigned i = 0; i < NodeCount; ++i) {
    if (NodeChild[i] >= NodeCount) {
      NodeFreq[j] = static_cast<uint16_t>((NodeFreq[i] + 1) / 2);
      NodeChild[j] = NodeChild[i];
      ++j;
    }
  }
  // Join the two lightest nodes not yet joined; the new node goes behind every node of equal
  // weight. It always lands beyond its own children (f exceeds both), so no child moves.
  for (unsigned i = 0, n = SymbolCount; n < NodeCount; i += 2, ++n) {
    unsigned f = NodeFreq[i] + NodeFreq[i + 1];
    NodeFreq[n] = static_cast<uint16_t>(f);
    unsigned k = n - 1;
    while (NodeFreq[k] > f) --k;
    ++k;
    size_t moved = (n - k) * sizeof(uint16_t);
    std::memmove(&NodeFreq[k + 1], &NodeFreq[k], moved);
    std::memmove(&NodeChild[k + 1], &NodeChild[k], moved);
    NodeFreq[k] = static_cast<uint16_t>(f);
    NodeChild[k] = static_cast<uint16_t>(i);
  }
  for (unsigned i = 0; i < NodeCount; ++i) {
    unsigned k = NodeChild[i];
    NodeParent[k] = static_cast<uint16_t>(i);
    if (k < NodeCount) NodeParent[k + 1] = static_cast<uint16_t>(i);
  }
}

}  // namespace presetup
