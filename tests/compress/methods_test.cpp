#include "compress/methods.h"

#include <gtest/gtest.h>

#include <vector>

#include "compress/lh5/lh5_encoder.h"
#include "platform/exceptions.h"
#include "tests/support/codec_harness.h"
#include "tests/support/sample_data.h"

namespace presetup {
namespace {

TEST(Methods, EveryIndexIsFoundByItsIDAndByItsNameInAnyCase) {
  const struct {
    const char* id;
    const char* name;
    uint8_t index;
  } cases[] = {{"NON", "Non", 0},
               {"RLE", "rle", 1},
               {"LZH", "LZH", 2},
               {"CUS", "cus", 3},
               {"LH5", "lH5", 4}};
  for (const auto& c : cases) {
    ASSERT_NE(MethodOfID(c.id), nullptr) << c.id;
    EXPECT_EQ(MethodOfID(c.id)->Index, c.index);
    ASSERT_NE(MethodOfName(c.name), nullptr) << c.name;
    EXPECT_EQ(MethodOfName(c.name)->Index, c.index);
    EXPECT_EQ(MethodOfIndex(c.index), MethodOfID(c.id));
  }
  EXPECT_EQ(MethodOfID("lh5"), nullptr);  // IDs are exact, as archives carry them
  EXPECT_EQ(MethodOfName("lh6"), nullptr);
  EXPECT_EQ(MethodOfIndex(5), nullptr);
}

TEST(Methods, EveryEncoderRoundTripsThroughItsExpansion) {
  const std::vector<uint8_t> data = testing::PseudoText(50000, 3);
  for (const TMethod& m : Methods()) {
    if (!m.Encode) continue;
    ASSERT_NE(m.Expand, nullptr) << m.Name;
    std::vector<uint8_t> code;
    EncodeMethod(m.Index, data.data(), data.size(), code);
    Longint sum = 0;
    EXPECT_EQ(testing::RunMethod(m.Index, code, static_cast<Longint>(data.size()), &sum), data)
        << m.Name;
    EXPECT_EQ(sum, testing::SumOf(data)) << m.Name;
  }
  std::vector<uint8_t> out;
  EXPECT_THROW(EncodeMethod(kMethodCustom, data.data(), data.size(), out), Exception);
  EXPECT_THROW(EncodeMethod(9, data.data(), data.size(), out), Exception);
}

TEST(Methods, LH5OutputIsTheSameForAnyNumberOfThreads) {
  // Three pieces of 1 MiB and a bit: parsed on one thread, then two side by side and the third
  // alone. Text
  // that repeats after 64 KiB keeps the parse quick (long matches are taken as they stand).
  const std::vector<uint8_t> text = testing::PseudoText(1 << 16, 5);
  std::vector<uint8_t> data;
  while (data.size() < (3u << 20) + 1000) data.insert(data.end(), text.begin(), text.end());
  std::vector<uint8_t> one;
  EncodeLH5(data.data(), data.size(), one, 1);
  std::vector<uint8_t> two;
  EncodeLH5(data.data(), data.size(), two, 2);
  EXPECT_EQ(two, one);
}

}  // namespace
}  // namespace presetup
