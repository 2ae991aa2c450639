#include "compress/methods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "compress/lh5/lh5_encoder.h"
#include "platform/exceptions.h"
#include "samples/sample_data.h"
#include "tests/support/codec_harness.h"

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

// Text, noise, runs and binary records in turns, so that chunk and piece boundaries fall inside
// matches, runs and literals alike.
std::vector<uint8_t> MixedSample(size_t size) {
  std::vector<uint8_t> data;
  for (uint32_t part = 0; data.size() < size; ++part) {
    std::vector<uint8_t> piece;
    switch (part % 4) {
      case 0:
        piece = testing::PseudoText(90000, part);
        break;
      case 1:
        piece = testing::Random(20000, part);
        break;
      case 2:
        piece.assign(3000 + part, static_cast<uint8_t>(part));
        break;
      default:
        piece = testing::PseudoBinary(40000, part);
        break;
    }
    data.insert(data.end(), piece.begin(), piece.end());
  }
  data.resize(size);
  return data;
}

// Encodes data through streams that hand out exactly what the encoder asks for; records the
// largest read.
std::vector<uint8_t> EncodeStreamed(uint8_t method, const std::vector<uint8_t>& data,
                                    const TEncodeOptions& options, size_t& largestRead) {
  std::vector<uint8_t> code;
  size_t read = 0;
  largestRead = 0;
  TEncodeStreams streams;
  streams.Size = data.size();
  streams.Read = [&](uint8_t* buffer, size_t count) {
    ASSERT_LE(count, data.size() - read);
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(read), count, buffer);
    read += count;
    largestRead = std::max(largestRead, count);
  };
  streams.Write = [&](const uint8_t* bytes, size_t count) {
    EXPECT_GT(count, 0u);
    code.insert(code.end(), bytes, bytes + count);
  };
  EncodeMethod(method, streams, options);
  EXPECT_EQ(read, data.size());
  return code;
}

TEST(Methods, EncodersReadInChunksGiveTheCodeOfTheWholeInput) {
  // Over one LH5 piece of 1 MiB, so that its rounds cut the input differently per thread count.
  const std::vector<uint8_t> data = MixedSample((1u << 20) + 300000);
  for (const TMethod& m : Methods()) {
    if (!m.Encode) continue;
    std::vector<uint8_t> whole;
    EncodeMethod(m.Index, data.data(), data.size(), whole,
                 {.Threads = 1, .ChunkBytes = data.size()});
    for (const TEncodeOptions options : {TEncodeOptions{.Threads = 1, .ChunkBytes = 13},
                                         TEncodeOptions{.Threads = 2, .ChunkBytes = 4097},
                                         TEncodeOptions{.Threads = 3, .ChunkBytes = 65543}}) {
      if (m.Index == kMethodLH5 && options.ChunkBytes == 13) continue;  // it reads whole pieces
      size_t largestRead = 0;
      EXPECT_EQ(EncodeStreamed(m.Index, data, options, largestRead), whole)
          << m.Name << " in chunks of " << options.ChunkBytes << ", " << options.Threads
          << " threads";
      // A chunk and the window behind it, or for LH5 a round of pieces and its window.
      const size_t bound = m.Index == kMethodLH5 ? options.Threads * (1u << 20) + 8192 + 3
                                                 : options.ChunkBytes + 4096 + 64;
      EXPECT_LE(largestRead, bound) << m.Name;
    }
    Longint sum = 0;
    EXPECT_EQ(testing::RunMethod(m.Index, whole, static_cast<Longint>(data.size()), &sum), data)
        << m.Name;
  }
}

}  // namespace
}  // namespace presetup
