/*
 * Exercises the codec frame that sits between a source stream and a destination. It checks how the
 * frame reads an entry's bytes in 8192-byte blocks without passing the entry's size, when it
 * writes output blocks, how it reports progress, and how it sums and unscrambles bytes.
 * RecordingStream wraps TMemoryStream to log the size of each Read and Write call. Literals
 * supplies data that RLE copies unchanged, so the output size equals the input size.
 */
#include "compress/common/frame.h"
#include "compress/methods.h"

#include <gtest/gtest.h>

#include "compress/rle/rle.h"
#include "tests/support/codec_harness.h"

namespace presetup {
namespace {

using testing::SumOf;

// Records the size of every read request and every write.
class RecordingStream : public TMemoryStream {
 public:
  using TMemoryStream::TMemoryStream;
  int64_t Read(void* buffer, int64_t count) override {
    reads.push_back(count);
    return TMemoryStream::Read(buffer, count);
  }
  int64_t Write(const void* buffer, int64_t count) override {
    writes.push_back(count);
    return TMemoryStream::Write(buffer, count);
  }
  std::vector<int64_t> reads, writes;
};

// Literal bytes that RLE passes through unchanged.
std::vector<uint8_t> Literals(size_t n) {
  std::vector<uint8_t> v(n);
  // Cycles through 'a' to 'g', so no byte equals its neighbour.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>('a' + i % 7);
  return v;
}

TEST(SumBytes, IsTheSumModulo2To32AtEveryLengthAndAlignment) {
  // High bytes, so that the sum wraps within a few megabytes, at every start and length around
  // the word steps.
  std::vector<uint8_t> bytes((40u << 20) + 100);
  // The bytes 0xFF, 0xFE and 0xFD repeat; over 40 MiB their sum passes 2^32, which the EXPECT_GT
  // below confirms before the wrapped sum is compared.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(0xFF - i % 3);
  // Starts 0 to 3 and counts 0 to 99 cover every alignment and every remainder of the word steps.
  for (size_t start = 0; start < 4; ++start) {
    for (size_t count = 0; count < 100; ++count) {
      uint32_t expected = 0;
      for (size_t i = 0; i < count; ++i) expected += bytes[start + i];
      ASSERT_EQ(SumBytes(bytes.data() + start, count), expected) << start << " " << count;
    }
  }
  uint64_t whole = 0;
  for (uint8_t b : bytes) whole += b;
  EXPECT_GT(whole, uint64_t{1} << 32);
  EXPECT_EQ(SumBytes(bytes.data(), bytes.size()), static_cast<uint32_t>(whole));
}

TEST(CodecFrame, ReadsInBlocksNeverPastTheEntry) {
  const struct {
    size_t sourceSize;
    std::vector<int64_t> reads;
    int progressCalls;
  } cases[] = {
      {0, {}, 0},           {1, {1}, 1},
      {8192, {8192}, 1},  // the next refill finds nothing left and asks for nothing
      {8193, {8192, 1}, 2}, {20000, {8192, 8192, 3616}, 3},
  };
  // For example, 20000 bytes take three blocks, 8192 + 8192 + 3616, with one progress call each.
  for (const auto& c : cases) {
    std::vector<uint8_t> data = Literals(c.sourceSize);
    data.push_back(0xEE);  // the next entry's first byte: must stay unread
    RecordingStream source(data);
    TMemoryStream dest;
    Longint sum = 0;
    int calls = 0;
    TShowProgressEvent progress = [&](Longint&) { ++calls; };
    RunCodec(dest, source, static_cast<Longint>(c.sourceSize), 0, 1, sum, false, 0, progress);
    EXPECT_EQ(source.reads, c.reads) << c.sourceSize;
    EXPECT_EQ(source.GetPosition(), static_cast<int64_t>(c.sourceSize));
    EXPECT_EQ(calls, c.progressCalls) << c.sourceSize;
    EXPECT_EQ(dest.Data().size(), c.sourceSize);
  }
}

TEST(CodecFrame, WritesWholeBlocksOnlyWhenTheNextByteArrives) {
  const struct {
    size_t outputSize;
    std::vector<int64_t> writes;
  } cases[] = {{0, {}}, {8192, {8192}}, {8193, {8192, 1}}, {16384, {8192, 8192}}};
  // A full block is written only once the next byte needs room, so 8192 output bytes give one
  // write at the end and 8193 give 8192 then 1.
  for (const auto& c : cases) {
    std::vector<uint8_t> data = Literals(c.outputSize);
    TMemoryStream source(data);
    RecordingStream dest;
    Longint sum = 0;
    RunCodec(dest, source, static_cast<Longint>(data.size()), 0, 1, sum, false, 0, {});
    EXPECT_EQ(dest.writes, c.writes) << c.outputSize;
    // The running sum is the byte sum of the output.
    EXPECT_EQ(sum, SumOf(data));
  }
}

TEST(CodecFrame, ProgressReportsTheShareOfCompressedBytesRead) {
  const struct {
    Longint done, whole;
    int16_t percent;
  } cases[] = {
      {8192, 8192, 100},     {8192, 16384, 50},   {1, 3, 33}, {99999, 100000, 99},
      {100000, 100000, 100}, {99999, 100001, 99},  // Done div (Whole div 100)
      {100000, 100001, 100}, {8192, 1000000, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProgressPercent(c.done, c.whole), c.percent) << c.done << "/" << c.whole;

  std::vector<int32_t> seen;
  std::vector<uint8_t> data = Literals(20000);
  // For 20000 bytes the divisor is 20000 div 100 = 200, so the three blocks report 8192/200 = 40,
  // 16384/200 = 81 and 20000/200 = 100.
  testing::RunMethod(1, data, 0, nullptr, 0, false, [&](Longint& p) { seen.push_back(p); });
  EXPECT_EQ(seen, (std::vector<int32_t>{40, 81, 100}));
}

TEST(CodecFrame, UnscramblesWithTheKeyBytesInTurnRestartingPerEntry) {
  const Longint key = 0x44332211;
  std::vector<uint8_t> plain = Literals(10);
  std::vector<uint8_t> scrambled = plain;
  // Key 0x44332211 is taken low byte first (0x11, 0x22, 0x33, 0x44), so byte i is XORed with 0x11
  // * (i % 4 + 1).
  for (size_t i = 0; i < scrambled.size(); ++i)
    scrambled[i] ^= static_cast<uint8_t>(0x11 * (i % 4 + 1));
  // Two runs give the same output, so the key position starts again for each entry.
  for (int entry = 0; entry < 2; ++entry)
    EXPECT_EQ(testing::RunMethod(1, scrambled, 0, nullptr, key, true), plain);
  // Keyed without a key, or a key without the scramble flag: bytes pass unchanged.
  EXPECT_EQ(testing::RunMethod(1, scrambled, 0, nullptr, 0, true), scrambled);
  EXPECT_EQ(testing::RunMethod(1, scrambled, 0, nullptr, key, false), scrambled);
}

TEST(CodecFrame, CancelledRefillStillDeliversItsBytesButLeavesTheFlagSet) {
  std::vector<uint8_t> data = Literals(3);
  TMemoryStream source(data), dest;
  // The handler sets -1, which cancels the first block. The first read returns 0 and sets
  // SourceExhausted, yet the block's bytes stay buffered and the next read returns data[0].
  TCodecFrame frame(dest, source, 3, 0, false, [](Longint& p) { p = -1; });
  EXPECT_EQ(frame.ReadSourceByte(), 0);
  EXPECT_TRUE(frame.SourceExhausted);
  EXPECT_EQ(frame.ReadSourceByte(), data[0]);
  EXPECT_TRUE(frame.SourceExhausted);
}

}  // namespace
}  // namespace presetup
