#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "compress/common/huffman.h"
#include "compress/lh5/lh5_decoder.h"
#include "compress/lh5/lh5_encoder.h"
#include "tests/support/codec_harness.h"

namespace presetup {
namespace {

std::vector<uint8_t> Text(size_t size, unsigned seed) {
  static const char* const words[] = {"the ",   "archive ", "entry ", "setup ", "window ",
                                      "block ", "code\n",   "of ",    "and ",   "length, "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) s += words[rng() % 10];
  s.resize(size);
  return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<uint8_t> Noise(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(size);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

std::vector<uint8_t> Expand(const std::vector<uint8_t>& code, size_t size) {
  return testing::RunMethod(4, code, static_cast<Longint>(size));
}

TEST(EncodeLH5, RoundTripsThroughTheDecoder) {
  std::vector<std::pair<const char*, std::vector<uint8_t>>> inputs = {
      {"one byte", {0x41}},
      {"two bytes", {0x00, 0xFF}},
      {"three equal bytes", std::vector<uint8_t>(3, 7)},
      {"spaces (what the window starts with)", std::vector<uint8_t>(1000, ' ')},
      {"a long run: single-symbol blocks", std::vector<uint8_t>(300000, 0)},
      {"text over many blocks", Text(400000, 1)},
      {"noise: literals only, no position code", Noise(70000, 2)},
      {"pieces parsed apart, matches across their borders", Text((5 << 20) / 2, 11)},
  };
  // Repeats at exactly 8192 bytes, just past the reach of the window, and long matches.
  std::vector<uint8_t> periodic = Noise(8192, 3);
  for (int i = 0; i < 5; ++i)
    periodic.insert(periodic.end(), periodic.begin(), periodic.begin() + 8192);
  inputs.push_back({"period 8192", periodic});
  std::vector<uint8_t> beyond = Noise(8193, 4);
  beyond.insert(beyond.end(), beyond.begin(), beyond.end());
  inputs.push_back({"period 8193", beyond});
  // Every length 3..256 and distances across all position symbols.
  std::vector<uint8_t> mixed = Noise(9000, 5);
  std::mt19937 rng(6);
  while (mixed.size() < 200000) {
    const size_t length = 3 + rng() % 254;
    const size_t distance = 1 + rng() % 8192;
    for (size_t k = 0; k < length; ++k) mixed.push_back(mixed[mixed.size() - distance]);
    mixed.push_back(static_cast<uint8_t>(rng()));
  }
  inputs.push_back({"mixed lengths and distances", mixed});

  for (const auto& [what, input] : inputs) {
    std::vector<uint8_t> code;
    EncodeLH5(input.data(), input.size(), code);
    Longint sum = 0;
    EXPECT_EQ(testing::RunMethod(4, code, static_cast<Longint>(input.size()), &sum), input) << what;
    EXPECT_EQ(sum, testing::SumOf(input)) << what;
  }
}

TEST(EncodeLH5, CompressesRedundantDataAndBarelyExpandsNoise) {
  std::vector<uint8_t> code;
  const auto text = Text(200000, 9);
  EncodeLH5(text.data(), text.size(), code);
  EXPECT_LT(code.size(), text.size() / 4);

  code.clear();
  const auto noise = Noise(100000, 10);
  EncodeLH5(noise.data(), noise.size(), code);
  EXPECT_LT(code.size(), noise.size() + noise.size() / 100);

  code.clear();
  EncodeLH5(nullptr, 0, code);
  EXPECT_TRUE(code.empty());
}

// Reads the head of the first block of code and hands the decoder that read it to look.
template <typename Look>
auto FirstBlockHead(const std::vector<uint8_t>& code, Look look) {
  TMemoryStream source(code);
  TMemoryStream dest;
  TCodecFrame frame(dest, source, static_cast<Longint>(code.size()), 0, false, {});
  TLH5Decoder decoder(frame);
  decoder.AllocateLH5Buffers();
  decoder.ReadBlockHead();
  return look(decoder);
}

bool FirstBlockIsIdentity(const std::vector<uint8_t>& code) {
  return FirstBlockHead(code, [](const TLH5Decoder& d) { return d.IdentityBlock; });
}

TEST(EncodeLH5, IncompressibleSegmentsAreWrittenAsTheyStand) {
  // Noise gets a block of bytes as they are: 8 bits each and a head of a few bytes. Text does not.
  const auto noise = Noise(65535, 13);
  std::vector<uint8_t> code;
  EncodeLH5(noise.data(), noise.size(), code);
  EXPECT_TRUE(FirstBlockIsIdentity(code));
  EXPECT_LE(code.size(), noise.size() + 8);
  EXPECT_EQ(Expand(code, noise.size()), noise);

  const auto text = Text(65535, 14);
  code.clear();
  EncodeLH5(text.data(), text.size(), code);
  EXPECT_FALSE(FirstBlockIsIdentity(code));

  // Text, noise, text: the blocks switch from one kind to the other and back.
  auto mixed = Text(65535, 15);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  const auto more = Text(70000, 15);
  mixed.insert(mixed.end(), more.begin(), more.end());
  code.clear();
  EncodeLH5(mixed.data(), mixed.size(), code);
  EXPECT_EQ(Expand(code, mixed.size()), mixed);
}

TEST(EncodeLH5, SegmentsOfLikeDataShareABlock) {
  // A segment of 64 KiB of text and 3000 bytes more of it: a block of its own for the short one
  // would cost a whole head, so the first block holds both.
  const auto text = Text(65535 + 3000, 16);
  const auto firstSegment = std::vector<uint8_t>(text.begin(), text.begin() + 65535);
  std::vector<uint8_t> one;
  std::vector<uint8_t> both;
  EncodeLH5(firstSegment.data(), firstSegment.size(), one);
  EncodeLH5(text.data(), text.size(), both);
  const auto symbols = [](const TLH5Decoder& d) { return d.BlockCodesLeft; };
  EXPECT_GT(FirstBlockHead(both, symbols), FirstBlockHead(one, symbols));
  EXPECT_EQ(Expand(both, text.size()), text);
}

TEST(MakeCodeLengths, LimitsSkewedFrequenciesToSixteenBitsAsACompleteCode) {
  // Fibonacci frequencies make an unlimited Huffman code as deep as the alphabet.
  std::vector<uint32_t> freq(30);
  freq[0] = freq[1] = 1;
  for (size_t i = 2; i < freq.size(); ++i) freq[i] = freq[i - 1] + freq[i - 2];
  freq.push_back(0);  // an unused symbol
  std::vector<uint8_t> lengths(freq.size());
  MakeCodeLengths(freq.data(), static_cast<unsigned>(freq.size()), 16, lengths.data());
  uint64_t kraft = 0;
  for (size_t s = 0; s + 1 < freq.size(); ++s) {
    ASSERT_GE(lengths[s], 1) << s;
    ASSERT_LE(lengths[s], 16) << s;
    kraft += uint64_t{1} << (16 - lengths[s]);
    if (s > 0) {
      EXPECT_LE(lengths[s], lengths[s - 1]) << "more frequent, no longer code";
    }
  }
  EXPECT_EQ(kraft, 65536u);
  EXPECT_EQ(lengths.back(), 0);

  // Unlimited where it fits: 1, 1, 2 gives lengths 2, 2, 1.
  const uint32_t small[] = {1, 1, 2};
  uint8_t smallLengths[3];
  MakeCodeLengths(small, 3, 16, smallLengths);
  EXPECT_EQ(std::vector<uint8_t>(smallLengths, smallLengths + 3), (std::vector<uint8_t>{2, 2, 1}));
}

TEST(EncodeLH5, SkewedDataNeedsCodesAboveTwelveBitsAndStillRoundTrips) {
  // Byte k appears about 1.6^k times: the character code gets lengths well above 12 bits, so
  // decoding walks the node arrays below the table.
  std::vector<uint8_t> input;
  double count = 1;
  for (int k = 0; k < 24; ++k, count *= 1.6) {
    for (int n = 0; n < static_cast<int>(count); ++n) input.push_back(static_cast<uint8_t>(k * 11));
  }
  std::mt19937 rng(12);
  std::shuffle(input.begin(), input.end(), rng);
  std::vector<uint8_t> code;
  EncodeLH5(input.data(), input.size(), code);
  EXPECT_EQ(Expand(code, input.size()), input);

  // The first block head really has codes longer than the 12 table bits.
  const unsigned longest = FirstBlockHead(code, [](const TLH5Decoder& d) {
    return *std::max_element(d.Buffers->CharLengths, d.Buffers->CharLengths + kLH5CharSymbols);
  });
  EXPECT_GT(longest, kLH5CharTableBits);
}

}  // namespace
}  // namespace presetup
