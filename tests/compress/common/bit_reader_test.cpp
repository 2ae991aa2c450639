#include "compress/common/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/codec_harness.h"

namespace presetup {
namespace {

struct TReaderFixture {
  explicit TReaderFixture(std::vector<uint8_t> bytes, TShowProgressEvent progress = {})
      : source(std::move(bytes)),
        frame(dest, source, static_cast<Longint>(source.GetSize()), 0, false, std::move(progress)),
        reader(frame) {}
  TMemoryStream source;
  TMemoryStream dest;
  TCodecFrame frame;
  TBitReader reader;
};

constexpr TInputEnd kZeros = TInputEnd::ZerosOnceExhausted;

TEST(BitReader, ReadsMostSignificantBitFirstAndZerosPastTheEndWhichItCounts) {
  TReaderFixture f({0xA5, 0x3C, 0xF0, 0x81});
  EXPECT_EQ(f.reader.Read<kZeros>(3), 0b101u);
  EXPECT_EQ(f.source.GetPosition(), 4);                    // the frame reads its block at once
  EXPECT_EQ(f.reader.Read<kZeros>(16), 0x29E7u);           // 0xA53CF0 << 3, top 16 bits
  EXPECT_EQ(f.reader.Read<kZeros>(13), 0b1000010000001u);  // 10000 from 0xF0, 0x81
  EXPECT_EQ(f.reader.ZeroBytesSupplied(), 0u);
  EXPECT_EQ(f.reader.Read<kZeros>(5), 0u);
  EXPECT_EQ(f.reader.ZeroBytesSupplied(), 1u);
  EXPECT_EQ(f.reader.BitsReadPastEnd(), 5u);  // 3 bits of the zero byte are still unread
  EXPECT_EQ(f.reader.Read<kZeros>(32), 0u);
  EXPECT_EQ(f.reader.BitsReadPastEnd(), 37u);
}

TEST(BitReader, WordRefillsAndByteFetchesGiveTheSameBits) {
  // A stream read in odd widths, once byte by byte and once topping up with whole words where it
  // can: the loads that count only whole bytes leave the next byte's bits behind the valid ones,
  // and the byte fetch that follows puts the same bits there again.
  std::vector<uint8_t> bytes(300);
  uint32_t x = 7;
  for (uint8_t& b : bytes) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  TReaderFixture bytewise(bytes);
  TReaderFixture wordwise(bytes);
  unsigned width = 1;
  for (size_t bit = 0; bit + 32 < bytes.size() * 8; bit += width, width = width % 13 + 1) {
    if (wordwise.reader.WordAvailable() && width % 3 == 0) wordwise.reader.RefillWord();
    ASSERT_EQ(wordwise.reader.Read<kZeros>(width), bytewise.reader.Read<kZeros>(width)) << bit;
  }
  EXPECT_EQ(wordwise.reader.ZeroBytesSupplied(), 0u);
}

TEST(BitReader, WordRefillStopsAtTheEndOfTheBuffer) {
  TReaderFixture f(std::vector<uint8_t>(12, 0xFF));
  f.reader.Read<kZeros>(1);  // the frame fills its buffer
  ASSERT_TRUE(f.reader.WordAvailable());
  f.reader.RefillWord();
  EXPECT_GE(f.reader.Count(), 56u);
  f.reader.Drop(56);
  // 8 bytes taken, 3 left: no whole word.
  EXPECT_FALSE(f.reader.WordAvailable());
  EXPECT_EQ(f.reader.Read<kZeros>(24), 0xFFFFFFu);
  EXPECT_EQ(f.reader.Read<kZeros>(15), 0x7FFFu);  // 96 bits in all
  EXPECT_EQ(f.reader.Read<kZeros>(8), 0u);
}

TEST(BitReaderDeathTest, BrokenPreconditionsStopWhereChecksAreBuiltIn) {
#if PRESETUP_CHECKS
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TReaderFixture f({0x12, 0x34});
        f.reader.Read<kZeros>(1);
        f.reader.RefillWord();  // 1 byte buffered, not a word
      },
      "bit_reader.h:[0-9]+: invariant broken: WordAvailable\\(\\)");
  EXPECT_DEATH(
      {
        TReaderFixture f({0x12, 0x34});
        f.reader.Read<kZeros>(4);
        f.reader.Drop(5);  // 4 bits valid
      },
      "invariant broken: n <= count_");
#else
  GTEST_SKIP() << "checks are compiled out in this build";
#endif
}

TEST(BitReader, EndOfInputRulesAfterACancelledRefill) {
  // The progress handler cancels the first block: the refill delivers nothing and leaves the
  // flag set while the bytes stay buffered.
  const TShowProgressEvent cancel = [](Longint& percent) { percent = -1; };
  {
    // Stops asking the frame: the buffered bytes are never taken.
    TReaderFixture f({0xFF, 0xFF, 0xFF, 0xFF}, cancel);
    EXPECT_EQ(f.reader.Read<kZeros>(16), 0u);
    EXPECT_TRUE(f.frame.SourceExhausted);
    EXPECT_FALSE(f.reader.WordAvailable());
    EXPECT_EQ(f.reader.Read<kZeros>(16), 0u);
  }
  {
    // A zero for the refill that delivered nothing, then the buffered bytes as they come.
    TReaderFixture f({0xAB, 0xCD}, cancel);
    EXPECT_EQ(f.reader.Read<TInputEnd::AsDelivered>(24), 0x00ABCDu);
    EXPECT_EQ(f.reader.ZeroBytesSupplied(), 1u);
  }
  {
    // The buffered bytes are taken, but as zeros.
    TReaderFixture f({0xAB, 0xCD, 0x12}, cancel);
    EXPECT_EQ(f.reader.Read<TInputEnd::ZeroWhileExhausted>(16), 0u);
    EXPECT_EQ(f.reader.Read<TInputEnd::AsDelivered>(16), 0xCD12u);
  }
}

}  // namespace
}  // namespace presetup
