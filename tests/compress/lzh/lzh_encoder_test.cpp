/*
 * Checks EncodeLZH against the method-2 decoder, which RunMethod drives. Each sample from Corpus
 * is encoded under three match-search settings, expanded again and compared for bytes and
 * checksum. Further tests check that encoding appends to existing output, that size ratios stay
 * under limits for each kind of data, and that the default search stays near the {false, 0}
 * setting.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "compress/lzh/lzh.h"
#include "samples/sample_data.h"
#include "tests/support/codec_harness.h"

namespace presetup {
namespace {

using testing::PseudoBinary;
using testing::PseudoText;
using testing::Random;
using testing::RunMethod;

struct Sample {
  std::string name;
  std::vector<uint8_t> data;
};

// Builds a fresh corpus on every call. The sizes 59 to 61 sit around the match length of 60 that
// the decoder tests use.
std::vector<Sample> Corpus() {
  std::vector<Sample> corpus = {
      {"empty", {}},
      {"one byte", {0x41}},
      {"one space", {' '}},
      {"two bytes", {0x00, 0xFF}},
      {"zeros", std::vector<uint8_t>(100000, 0)},
      {"spaces", std::vector<uint8_t>(9000, ' ')},
      {"text", PseudoText(200000, 1)},
      {"binary", PseudoBinary(150000, 2)},
      {"random", Random(50000, 3)},
  };
  // Holds 768 bytes: each value appears three times, with the middle round descending, so each
  // value meets neighbours from both directions.
  std::vector<uint8_t> all;
  for (int round = 0; round < 3; ++round)
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<uint8_t>(round == 1 ? 255 - b : b));
  corpus.push_back({"all byte values", all});
  // Window and input-block boundaries.
  for (size_t size : {59, 60, 61, 4095, 4096, 4097, 8191, 8192, 8193}) {
    corpus.push_back(
        {"text " + std::to_string(size), PseudoText(size, static_cast<uint32_t>(size))});
  }
  // A pattern with a period of exactly the window size, and one just beyond it.
  for (size_t period : {4096, 4097}) {
    // Four copies of one random block give 16384 or 16388 bytes, so matches reach exactly one
    // period back.
    std::vector<uint8_t> base = Random(period, 9);
    std::vector<uint8_t> repeated;
    for (int i = 0; i < 4; ++i) repeated.insert(repeated.end(), base.begin(), base.end());
    corpus.push_back({"period " + std::to_string(period), repeated});
  }
  // Runs of every length around the match limits, between changing bytes.
  std::vector<uint8_t> runs;
  // Makes runs of 1 to 129 bytes, 8385 in all. Because 7 is odd, n * 7 mod 256 differs for every n
  // below 256, so adjacent runs never share a byte. For example, n = 37 gives 259, which is stored
  // as 3.
  for (size_t n = 1; n < 130; ++n) runs.insert(runs.end(), n, static_cast<uint8_t>(n * 7));
  corpus.push_back({"runs", runs});
  // Long enough to rebuild the model many times.
  std::vector<uint8_t> mixed = PseudoText(400000, 5);
  std::vector<uint8_t> bin = PseudoBinary(300000, 6);
  mixed.insert(mixed.end(), bin.begin(), bin.end());
  corpus.push_back({"text then binary", mixed});
  return corpus;
}

TEST(EncodeLZH, RoundTripsThroughTheDecoder) {
  // Covers the default settings, Lazy false with MaxChain 0, and Lazy true with MaxChain 1.
  const TLZHMatchSearch searches[] = {{}, {false, 0}, {true, 1}};
  for (const Sample& s : Corpus()) {
    for (const TLZHMatchSearch& search : searches) {
      std::vector<uint8_t> code;
      EncodeLZH(s.data.data(), s.data.size(), code, search);
      // Starts at -1 so that a checksum that is never written fails the comparison, even for the
      // empty sample.
      Longint sum = -1;
      std::vector<uint8_t> out = RunMethod(2, code, static_cast<Longint>(s.data.size()), &sum);
      ASSERT_EQ(out.size(), s.data.size()) << s.name << " lazy " << search.Lazy;
      EXPECT_TRUE(out == s.data) << s.name << " lazy " << search.Lazy << " chain "
                                 << search.MaxChain;
      EXPECT_EQ(sum, testing::SumOf(s.data)) << s.name;
    }
  }
}

TEST(EncodeLZH, AppendsToWhatTheOutputHolds) {
  std::vector<uint8_t> data = PseudoText(5000, 11);
  std::vector<uint8_t> alone;
  EncodeLZH(data.data(), data.size(), alone);
  // The three leading bytes must survive, with the same stream as alone appended behind them.
  std::vector<uint8_t> appended = {1, 2, 3};
  EncodeLZH(data.data(), data.size(), appended);
  ASSERT_EQ(appended.size(), alone.size() + 3);
  EXPECT_TRUE(std::equal(alone.begin(), alone.end(), appended.begin() + 3));
}

TEST(EncodeLZH, CompressesWhatIsCompressible) {
  const struct {
    std::vector<uint8_t> data;
    double maxRatio;
  } cases[] = {
      // A match of 60 at distance 1 costs about 10 bits once the model has adapted.
      {std::vector<uint8_t>(100000, 0), 0.025},
      {std::vector<uint8_t>(100000, ' '), 0.025},
      {PseudoText(200000, 1), 0.45},
      {PseudoBinary(200000, 2), 0.5},
      // Literals cost at most 9 bits at first and fewer once the lengths fade from the tree.
      {Random(100000, 3), 1.02},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> code;
    EncodeLZH(c.data.data(), c.data.size(), code);
    // For example, 100000 zeros at a ratio of 0.025 must encode to fewer than 2500 bytes.
    EXPECT_LT(static_cast<double>(code.size()), c.maxRatio * static_cast<double>(c.data.size()));
  }
}

TEST(EncodeLZH, StaysCloseToTheLongestGreedyMatch) {
  for (const std::vector<uint8_t>& data : {PseudoText(300000, 21), PseudoBinary(300000, 22)}) {
    std::vector<uint8_t> normal, longest;
    EncodeLZH(data.data(), data.size(), normal);
    EncodeLZH(data.data(), data.size(), longest, {false, 0});
    // For example, if the {false, 0} stream takes 100000 bytes, the default may take at most
    // 101000.
    EXPECT_LE(static_cast<double>(normal.size()), 1.01 * static_cast<double>(longest.size()));
  }
}

}  // namespace
}  // namespace presetup
