#include <gtest/gtest.h>

#include <vector>

#include "compress/common/exceptions.h"
#include "compress/common/huffman.h"
#include "compress/lh5/lh5_format.h"

namespace presetup {
namespace {

// A table of 8 bits for a 19-symbol code.
struct TTables {
  std::vector<uint16_t> table = std::vector<uint16_t>(kLH5ShortTableCapacity, 0xEEEE);
  std::vector<uint16_t> left = std::vector<uint16_t>(kLH5NodeCapacity, 0xEEEE);
  std::vector<uint16_t> right = std::vector<uint16_t>(kLH5NodeCapacity, 0xEEEE);
  void Build(std::vector<uint8_t> lengths, uint8_t tableBits = 8) {
    lengths.resize(kLH5PreTreeSymbols, 0);
    BuildDecodeTable(kLH5PreTreeSymbols, lengths.data(), tableBits, table.data(), left.data(),
                     right.data(), kLH5NodeCapacity);
  }
};

TEST(BuildDecodeTable, ShortCodesFillTheWholeTable) {
  TTables t;
  t.Build({0, 1, 3, 2, 0, 3});  // 1: 0, 3: 10, 2: 110, 5: 111
  for (unsigned i = 0; i < 256; ++i) {
    const uint16_t expected = i < 128 ? 1 : i < 192 ? 3 : i < 224 ? 2 : 5;
    ASSERT_EQ(t.table[i], expected) << i;
  }
  EXPECT_EQ(t.table[256], 0xEEEE);
  EXPECT_EQ(t.left[19], 0xEEEE);  // no node was needed
}

TEST(BuildDecodeTable, LongCodesHangBelowTheTableAsNodesFromTheSymbolCount) {
  // Lengths 1..9 for symbols 0..8 and 10 for symbols 9 and 10: 111111110 is symbol 8,
  // 1111111110 symbol 9, 1111111111 symbol 10, all under table entry 255.
  TTables t;
  t.Build({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10});
  EXPECT_EQ(t.table[0], 0);
  EXPECT_EQ(t.table[127], 0);
  EXPECT_EQ(t.table[128], 1);
  EXPECT_EQ(t.table[254], 7);
  EXPECT_EQ(t.table[255], 19);
  EXPECT_EQ(t.left[19], 8);
  EXPECT_EQ(t.right[19], 20);
  EXPECT_EQ(t.left[20], 9);
  EXPECT_EQ(t.right[20], 10);
  EXPECT_EQ(t.left[21], 0xEEEE);
}

TEST(BuildDecodeTable, RejectsEveryLengthSetThatIsNotACompleteCode) {
  const std::vector<std::vector<uint8_t>> bad = {
      {1, 1, 1},                                                    // sum 98304
      {},                                                           // no lengths: sum 0
      {1, 1, 1, 1},                                                 // over-full: 131072
      {1, 2},                                                       // incomplete: 49152
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 17},  // length above 16
  };
  for (const auto& lengths : bad) {
    TTables t;
    EXPECT_THROW(t.Build(lengths), ELZHBadDecodeTable) << lengths.size();
  }
}

TEST(BuildDecodeTable, SixteenBitCodesWalkEightLevels) {
  // A complete code with two 16-bit codes: lengths 1..15 and 16, 16.
  std::vector<uint8_t> lengths;
  for (uint8_t L = 1; L <= 15; ++L) lengths.push_back(L);
  lengths.push_back(16);
  lengths.push_back(16);
  TTables t;
  t.Build(lengths);
  // 1111111111111111 is symbol 16: eight right turns below entry 255.
  uint16_t v = t.table[255];
  for (int level = 0; level < 8; ++level) {
    ASSERT_GE(v, kLH5PreTreeSymbols) << level;
    v = t.right[v];
  }
  EXPECT_EQ(v, 16);
}

}  // namespace
}  // namespace presetup
