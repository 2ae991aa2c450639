#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compress/common/exceptions.h"
#include "compress/lzh/lzh.h"
#include "compress/methods.h"
#include "platform/exceptions.h"
#include "tests/support/codec_harness.h"

namespace presetup {
namespace {

using testing::Bytes;
using testing::RunMethod;

std::string Text(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

struct LZHCase {
  const char* what;
  std::vector<uint8_t> code;
  Longint destSize;
  std::string expanded;
};

// Streams assembled by hand from the starting tree (symbol s < 116 has the 9-bit code 396 + s,
// s >= 116 the 8-bit code s - 116) and the position code.
TEST(ExpandLZH, DecodesHandAssembledStreams) {
  const std::string zeros3("\0\0\0", 3);
  const LZHCase cases[] = {
      {"literal 65: 111001101", Bytes({0xE6, 0x80}), 1, "A"},
      {"65 again with its updated code 11000101", Bytes({0xE6, 0xE2, 0x80}), 2, "AA"},
      {"literal, then a match of 3 at distance 1", Bytes({0xE6, 0xC6, 0x00, 0x00}), 4, "AAAA"},
      {"match of 3 from the initial spaces", Bytes({0x8C, 0x00, 0x00}), 3, "   "},
      {"a match is written whole past DestSize", Bytes({0x8C, 0x00, 0x00}), 1, "   "},
      {"position 4035 is the farthest space", Bytes({0x8C, 0xFF, 0x0C}), 3, "   "},
      {"position 4036 reads the zeroed tail, then wraps", Bytes({0x8C, 0xFF, 0x10}), 3,
       std::string("\0  ", 3)},
      {"position 4095 copies the byte about to be replaced", Bytes({0x8C, 0xFF, 0xFC}), 3, zeros3},
      {"cut inside a code: 11100110 then zero bits is 64", Bytes({0xE6}), 1, "@"},
      {"no input: zero bits give 116", {}, 1, "t"},
      // After 116 is counted it trades places with 313 (length 60), whose code is then 00000000;
      // the zero position that follows repeats the 't'.
      {"no input, two items: 't' and a match of 60", {}, 2, std::string(61, 't')},
  };
  for (const LZHCase& c : cases) {
    Longint sum = -1;
    std::vector<uint8_t> out = RunMethod(2, c.code, c.destSize, &sum);
    EXPECT_EQ(Text(out), c.expanded) << c.what;
    EXPECT_EQ(sum, testing::SumOf(out)) << c.what;
  }
}

TEST(ExpandLZH, StreamCutShortReadsAsZeroBits) {
  // The same result whether the zero bits are there or missing.
  const Longint destSize = 3000;
  std::vector<uint8_t> cut = Bytes({0xE6, 0xC6, 0x00, 0x00, 0x5A, 0xC3});
  std::vector<uint8_t> padded = cut;
  padded.resize(4000, 0);
  std::vector<uint8_t> fromCut = RunMethod(2, cut, destSize);
  EXPECT_GE(fromCut.size(), static_cast<size_t>(destSize));
  EXPECT_LT(fromCut.size(), static_cast<size_t>(destSize) + 60);
  EXPECT_EQ(fromCut, RunMethod(2, padded, destSize));
}

TEST(ExpandLZH, PositionBitsAreZeroWhileTheSourceCountsAsExhausted) {
  // A progress handler that cancels the first block leaves the flag set while the buffered bytes
  // are still delivered. The first read gives 0 (symbol 116, 't'); the symbol walk then takes
  // 8C (a match of 3) as it comes, but the position reads take 80 as 0: position 0, "ttt". Taken
  // as it comes, 80 would give position 1 and "t t".
  TShowProgressEvent cancel = [](Longint& percent) { percent = -1; };
  EXPECT_EQ(Text(RunMethod(2, Bytes({0x8C, 0x00, 0x80}), 4, nullptr, 0, false, cancel)), "tttt");
  EXPECT_EQ(Text(RunMethod(2, Bytes({0x8C, 0x00, 0x80}), 3)), "   ");
}

TEST(ExpandLZH, NothingIsReadForZeroOrNegativeDestSize) {
  for (Longint destSize : {0, -1, -70000}) {
    TMemoryStream source(Bytes({0xE6, 0x80, 0x12, 0x34}));
    TMemoryStream dest;
    int progressCalls = 0;
    Longint sum = -1;
    RunCodec(dest, source, 4, destSize, 2, sum, false, 0, [&](Longint&) { ++progressCalls; });
    EXPECT_EQ(source.GetPosition(), 0) << destSize;
    EXPECT_EQ(progressCalls, 0) << destSize;
    EXPECT_TRUE(dest.Data().empty()) << destSize;
    EXPECT_EQ(sum, 0) << destSize;
  }
}

TEST(ExpandLZH, WellFormedStreamLeavesTheSourceBehindTheEntry) {
  // Three input blocks, followed by bytes of the next entry.
  std::vector<uint8_t> data;
  uint32_t x = 1;
  for (int i = 0; i < 30000; ++i) {
    x = x * 1103515245u + 12345u;
    data.push_back(static_cast<uint8_t>(x >> 24));
  }
  std::vector<uint8_t> code;
  EncodeLZH(data.data(), data.size(), code);
  ASSERT_GT(code.size(), 2u * kCodecBlockSize);
  std::vector<uint8_t> stream = code;
  stream.insert(stream.end(), 100, 0xAB);
  TMemoryStream source(stream);
  TMemoryStream dest;
  Longint sum = 0;
  RunCodec(dest, source, static_cast<Longint>(code.size()), static_cast<Longint>(data.size()), 2,
           sum, false, 0, {});
  EXPECT_EQ(source.GetPosition(), static_cast<int64_t>(code.size()));
  EXPECT_EQ(dest.Data(), data);
}

class TRefusingStream : public TMemoryStream {
 public:
  int64_t Write(const void*, int64_t) override { return 0; }
};

TEST(ExpandLZH, DestinationFailurePassesThrough) {
  std::vector<uint8_t> data(20000, 'x');
  std::vector<uint8_t> code;
  EncodeLZH(data.data(), data.size(), code);
  TMemoryStream source(code);
  TRefusingStream dest;
  Longint sum = 0;
  EXPECT_THROW(
      RunCodec(dest, source, static_cast<Longint>(code.size()), 20000, 2, sum, false, 0, {}),
      EWriteError);
}

TEST(ExpandLZH, FailureMidwayHandsOverWhatWasDecoded) {
  // Incompressible bytes, the code cut after two thirds: strict decoding stops past the end of
  // the data, once more than 8192 bytes are decoded. What was decoded reaches the frame as if
  // written byte by byte, so the frame has written its first full block.
  std::vector<uint8_t> data;
  uint32_t x = 7;
  for (int i = 0; i < 20000; ++i) {
    x = x * 1103515245u + 12345u;
    data.push_back(static_cast<uint8_t>(x >> 24));
  }
  std::vector<uint8_t> code;
  EncodeLZH(data.data(), data.size(), code);
  code.resize(code.size() * 2 / 3);
  TMemoryStream source(code);
  TMemoryStream dest;
  Longint sum = 0;
  EXPECT_THROW(RunCodec(dest, source, static_cast<Longint>(code.size()),
                        static_cast<Longint>(data.size()), 2, sum, false, 0, {}, true),
               EDamagedArchive);
  EXPECT_EQ(dest.Data(), std::vector<uint8_t>(data.begin(), data.begin() + kCodecBlockSize));
}

// The bit reader and the position code, on a frame over the given bytes.
struct TDecoderOver {
  explicit TDecoderOver(std::vector<uint8_t> bytes)
      : source(std::move(bytes)),
        frame(dest, source, static_cast<Longint>(source.Data().size()), 0, false, {}),
        decoder(frame) {}
  TMemoryStream source;
  TMemoryStream dest;
  TCodecFrame frame;
  TLZHDecoder decoder;
};

TEST(DecodeLZHPosition, EveryRangeOfThePositionTable) {
  const struct {
    uint8_t first, second;
    unsigned position;
    unsigned restBits, rest;  // what follows the position in the two bytes
  } cases[] = {
      {0x15, 0xD5, 43, 7, 0x55},    // 000 + 10101, 1 more bit: 1
      {0x1F, 0x80, 63, 7, 0x00},    // last 3-bit code
      {0x20, 0x00, 64, 6, 0x00},    // first 4-bit code
      {0x37, 0xB5, 158, 6, 0x35},   // 0011 + 0111, 2 more: 10
      {0x4F, 0xC0, 255, 6, 0x00},   // last 4-bit code
      {0x50, 0x00, 256, 5, 0x00},   // first 5-bit code
      {0x8B, 0xA0, 733, 5, 0x00},   // 10001 + 011, 3 more: 101
      {0x9E, 0x60, 998, 4, 0x00},   // 100111 + 10, 4 more: 0110
      {0xBF, 0xF3, 1535, 4, 0x03},  // last 6-bit code
      {0xC0, 0x00, 1536, 3, 0x00},  // first 7-bit code
      {0xEF, 0xF8, 3071, 3, 0x00},  // 1110111 + 1, 5 more: 11111
      {0xF0, 0x03, 3072, 2, 0x03},  // first 8-bit code, 6 more: 000000
      {0xFF, 0xA9, 4074, 2, 0x01},  // 11111111, 6 more: 101010
  };
  for (const auto& c : cases) {
    TDecoderOver d(Bytes({c.first, c.second}));
    EXPECT_EQ(d.decoder.DecodeLZHPosition(), c.position) << std::hex << int{c.first};
    EXPECT_EQ(d.decoder.GetLZHBits(c.restBits), c.rest) << std::hex << int{c.first};
    EXPECT_EQ(d.decoder.GetLZHByte(), 0u) << "past the end";
  }
}

TEST(GetLZHBits, ReadsMostSignificantBitFirstAcrossBytes) {
  TDecoderOver d(Bytes({0xA5, 0x3C, 0xF0}));
  EXPECT_EQ(d.decoder.GetLZHBits(3), 0b101u);
  EXPECT_EQ(d.decoder.GetLZHByte(), 0b00101001u);
  EXPECT_EQ(d.decoder.GetLZHBits(8), 0b11100111u);
  EXPECT_EQ(d.decoder.GetLZHBits(5), 0b10000u);
  EXPECT_EQ(d.decoder.GetLZHBits(1), 0u);
}

}  // namespace
}  // namespace presetup
