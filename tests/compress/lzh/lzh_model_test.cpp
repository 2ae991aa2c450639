#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "compress/lzh/lzh_model.h"

namespace presetup {
namespace {

// Walks from the root along the bits ('0' = first child); the symbol reached, or -1 when the bits
// end before a leaf or go on after one.
int SymbolAt(const TLZHModel& m, const std::string& bits) {
  unsigned c = m.NodeChild[RootNode];
  size_t used = 0;
  while (c < NodeCount) {
    if (used == bits.size()) return -1;
    c = m.NodeChild[c + (bits[used++] == '1' ? 1 : 0)];
  }
  return used == bits.size() ? static_cast<int>(c - NodeCount) : -1;
}

// The code of s, read from its leaf up to the root through the parent links.
std::string CodeOf(const TLZHModel& m, unsigned s) {
  std::string code;
  for (unsigned k = m.NodeParent[NodeCount + s]; k != RootNode; k = m.NodeParent[k]) {
    unsigned parent = m.NodeParent[k];
    code.insert(code.begin(), k == m.NodeChild[parent] ? '0' : '1');
  }
  return code;
}

unsigned LeafWeight(const TLZHModel& m, unsigned s) {
  return m.NodeFreq[m.NodeParent[NodeCount + s]];
}

// Sibling order, sums, links and the leaf map; reports the first broken rule.
::testing::AssertionResult IsSound(const TLZHModel& m) {
  if (m.NodeFreq[NodeCount] != 0xFFFF) return ::testing::AssertionFailure() << "sentinel";
  if (m.NodeParent[RootNode] != 0) return ::testing::AssertionFailure() << "root parent";
  std::vector<int> seen(SymbolCount, 0);
  unsigned leafSum = 0;
  for (unsigned p = 0; p < NodeCount; ++p) {
    if (p > 0 && m.NodeFreq[p] < m.NodeFreq[p - 1])
      return ::testing::AssertionFailure() << "weight order broken at " << p;
    unsigned c = m.NodeChild[p];
    if (c >= NodeCount) {
      unsigned s = c - NodeCount;
      if (s >= SymbolCount || m.NodeParent[c] != p)
        return ::testing::AssertionFailure() << "leaf map broken at " << p;
      ++seen[s];
      leafSum += m.NodeFreq[p];
    } else {
      if (c % 2 != 0 || c + 1 >= p) return ::testing::AssertionFailure() << "children of " << p;
      if (m.NodeParent[c] != p || m.NodeParent[c + 1] != p)
        return ::testing::AssertionFailure() << "parent links of " << p;
      if (m.NodeFreq[p] != m.NodeFreq[c] + m.NodeFreq[c + 1])
        return ::testing::AssertionFailure() << "weight of " << p << " is not its children's sum";
    }
  }
  for (unsigned s = 0; s < SymbolCount; ++s)
    if (seen[s] != 1) return ::testing::AssertionFailure() << "symbol " << s << " leaves";
  if (leafSum != m.NodeFreq[RootNode]) return ::testing::AssertionFailure() << "root weight";
  if (m.NodeFreq[RootNode] > FreqLimit) return ::testing::AssertionFailure() << "root too heavy";
  return ::testing::AssertionSuccess();
}

TEST(LZHModel, StartingTreeCodes) {
  TLZHModel m;
  m.StartModel();
  ASSERT_TRUE(IsSound(m));
  EXPECT_EQ(m.NodeFreq[RootNode], 314);
  EXPECT_EQ(m.NodeChild[RootNode], 624);
  const struct {
    unsigned symbol;
    const char* code;
  } cases[] = {{0, "110001100"},  {1, "110001101"},  {65, "111001101"}, {115, "111111111"},
               {116, "00000000"}, {255, "10001011"}, {256, "10001100"}, {313, "11000101"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CodeOf(m, c.symbol), c.code) << c.symbol;
    EXPECT_EQ(SymbolAt(m, c.code), static_cast<int>(c.symbol)) << c.symbol;
  }
  for (unsigned s = 0; s < SymbolCount; ++s) EXPECT_EQ(CodeOf(m, s).size(), s < 116 ? 9u : 8u) << s;
}

TEST(LZHModel, FirstUpdateExchangesTheLeafWithTheLastLightOne) {
  TLZHModel m;
  m.StartModel();
  m.UpdateModel(65);
  ASSERT_TRUE(IsSound(m));
  EXPECT_EQ(m.NodeFreq[RootNode], 315);
  EXPECT_EQ(LeafWeight(m, 65), 2u);
  // 65 takes the place of 313; no node above them changes order.
  EXPECT_EQ(CodeOf(m, 65), "11000101");
  EXPECT_EQ(CodeOf(m, 313), "111001101");
  EXPECT_EQ(CodeOf(m, 256), "10001100");
  EXPECT_EQ(CodeOf(m, 0), "110001100");
  EXPECT_EQ(CodeOf(m, 312), "11000100");
}

TEST(LZHModel, RebuildRunsWhenAnUpdateFindsTheRootAtTheLimit) {
  TLZHModel m;
  m.StartModel();
  m.UpdateModel(66);
  m.UpdateModel(66);
  for (int i = 0; i < 32451; ++i) m.UpdateModel(65);
  // 32453 updates: one below the limit, and the next update must not rebuild.
  EXPECT_EQ(m.NodeFreq[RootNode], 0x7FFF);
  m.UpdateModel(65);
  EXPECT_EQ(m.NodeFreq[RootNode], 0x8000);
  EXPECT_EQ(LeafWeight(m, 65), 32453u);
  ASSERT_TRUE(IsSound(m));

  // The 32455th update halves first (rounding up), then counts.
  m.UpdateModel(67);
  ASSERT_TRUE(IsSound(m));
  EXPECT_EQ(LeafWeight(m, 65), 16227u);
  EXPECT_EQ(LeafWeight(m, 66), 2u);  // 3 becomes 2
  EXPECT_EQ(LeafWeight(m, 67), 2u);  // 1 stays 1, then counted
  EXPECT_EQ(LeafWeight(m, 68), 1u);
  EXPECT_EQ(m.NodeFreq[RootNode], 16227 + 2 + 2 + 311);
  // The heaviest symbol gets the shortest code.
  EXPECT_EQ(CodeOf(m, 65).size(), 1u);
}

TEST(LZHModel, LongSkewedSequencesKeepTheTreeSoundAndTheWeightsExact) {
  // Weights kept the plain way: count, and halve (rounding up) when the total reaches the limit.
  std::vector<unsigned> expected(SymbolCount, 1);
  unsigned total = SymbolCount;
  TLZHModel m;
  m.StartModel();
  std::mt19937 rng(12345);
  std::geometric_distribution<unsigned> skewed(0.4);
  for (int n = 0; n < 300000; ++n) {
    unsigned s = n % 1000 == 0
                     ? static_cast<unsigned>(rng() % SymbolCount)
                     : (skewed(rng) * 37u + static_cast<unsigned>(n / 50000)) % SymbolCount;
    if (total == FreqLimit) {
      total = 0;
      for (unsigned& w : expected) total += w = (w + 1) / 2;
    }
    ++expected[s];
    ++total;
    m.UpdateModel(s);
    if (n % 4999 == 0) {
      ASSERT_TRUE(IsSound(m)) << "after " << n;
      for (unsigned t = 0; t < SymbolCount; ++t)
        ASSERT_EQ(SymbolAt(m, CodeOf(m, t)), static_cast<int>(t));
    }
  }
  ASSERT_TRUE(IsSound(m));
  for (unsigned s = 0; s < SymbolCount; ++s) EXPECT_EQ(LeafWeight(m, s), expected[s]) << s;
}

// The positions a decoder passes on its way down to the leaf of s, root first; returns the depth.
unsigned WalkTo(const TLZHModel& m, unsigned s, uint16_t* path) {
  unsigned depth = 0;
  unsigned node = RootNode;
  path[0] = static_cast<uint16_t>(node);
  for (char bit : CodeOf(m, s)) {
    node = m.NodeChild[node] + (bit == '1' ? 1u : 0u);
    path[++depth] = static_cast<uint16_t>(node);
  }
  return depth;
}

TEST(LZHModel, UpdateAlongTheWalkedPathEqualsTheClimb) {
  // The encoder's update climbs the parent links; the decoder's counts the path it walked. On a
  // long sequence whose favourites move (exchanges at many depths, rebuilds at the weight limit)
  // both leave the same arrays after every symbol.
  TLZHModel climb;
  TLZHModel along;
  climb.StartModel();
  along.StartModel();
  std::mt19937 rng(19);
  std::geometric_distribution<unsigned> skewed(0.2);
  int rebuilds = 0;
  for (int n = 0; n < 400000; ++n) {
    const unsigned s =
        n % 7 == 0 ? static_cast<unsigned>(rng() % SymbolCount)
                   : (skewed(rng) * 11u + static_cast<unsigned>(n / 30000) * 29u) % SymbolCount;
    if (climb.NodeFreq[RootNode] == FreqLimit) ++rebuilds;
    uint16_t path[SymbolCount];
    const unsigned depth = WalkTo(along, s, path);
    climb.UpdateModel(s);
    along.UpdateModelAlong(s, path, depth);
    ASSERT_EQ(std::memcmp(climb.NodeFreq, along.NodeFreq, sizeof climb.NodeFreq), 0) << n;
    ASSERT_EQ(std::memcmp(climb.NodeChild, along.NodeChild, sizeof climb.NodeChild), 0) << n;
    ASSERT_EQ(std::memcmp(climb.NodeParent, along.NodeParent, sizeof climb.NodeParent), 0) << n;
  }
  EXPECT_GE(rebuilds, 10);
  EXPECT_TRUE(IsSound(along));
}

TEST(LZHModel, CodesLongerThan16Bits) {
  // Eight heavy symbols whose weights each exceed the sum of all lighter nodes stack up in a
  // chain; the 306 light leaves hang 8 levels down and are 9 levels deep among themselves.
  TLZHModel m;
  m.StartModel();
  unsigned left[] = {300, 600, 900, 1500, 2400, 3900, 6300, 10200};
  for (bool any = true; any;) {
    any = false;
    for (unsigned i = 0; i < std::size(left); ++i) {
      if (left[i] == 0) continue;
      --left[i];
      m.UpdateModel(256 + 7 * i);
      any = true;
    }
  }
  ASSERT_TRUE(IsSound(m));
  size_t deepest = 0;
  for (unsigned s = 0; s < SymbolCount; ++s) {
    std::string code = CodeOf(m, s);
    deepest = std::max(deepest, code.size());
    EXPECT_EQ(SymbolAt(m, code), static_cast<int>(s));
  }
  EXPECT_EQ(deepest, 17u);
  EXPECT_EQ(CodeOf(m, 256 + 7 * 7).size(), 1u);
}

}  // namespace
}  // namespace presetup
