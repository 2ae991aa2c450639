/*
 * Exercises method 1 through RunMethod. Hand-assembled codes pin down how an escape byte 0x94 is
 * read, and a progress callback that cancels must stop the expansion. EncodeRLE output is expanded
 * back and checked for the input and its sum, and scanned for escapes.
 */
#include <gtest/gtest.h>

#include <random>

#include "compress/rle/rle.h"
#include "tests/support/codec_harness.h"

namespace presetup {
namespace {

using testing::Bytes;
using testing::RunMethod;

struct RLECase {
  const char* what;
  std::vector<uint8_t> code;
  std::vector<uint8_t> expanded;
};

std::vector<uint8_t> Repeat(uint8_t b, size_t n) {
  return std::vector<uint8_t>(n, b);
}

TEST(ExpandRLE, DecodesHandAssembledCodes) {
  // 0x94 0x00 is a literal 0x94. 0x94 n repeats the previous byte until n copies exist, counting
  // the one already out: "41 94 05" gives five 0x41, and a count of 1 adds none. The repeated byte
  // is 0 at the start and 0x94 after an escape or a run, so "94 05" alone gives four zeros.
  const RLECase cases[] = {
      {"empty stream", {}, {}},
      {"run of five", Bytes({0x41, 0x94, 0x05}), Repeat(0x41, 5)},
      {"escaped escape", Bytes({0x94, 0x00}), Bytes({0x94})},
      {"run at the start repeats 0", Bytes({0x94, 0x05}), Repeat(0x00, 4)},
      {"run after escape repeats 0x94", Bytes({0x41, 0x94, 0x00, 0x94, 0x03}),
       Bytes({0x41, 0x94, 0x94, 0x94})},
      {"run after run repeats 0x94", Bytes({0x41, 0x94, 0x03, 0x94, 0x03}),
       Bytes({0x41, 0x41, 0x41, 0x94, 0x94})},
      {"count 1 adds nothing", Bytes({0x41, 0x94, 0x01}), Bytes({0x41})},
      {"count 2 adds one", Bytes({0x41, 0x94, 0x02}), Bytes({0x41, 0x41})},
      {"count 255", Bytes({0x41, 0x94, 0xFF}), Repeat(0x41, 255)},
      {"stream ends after escape", Bytes({0x41, 0x94}), Bytes({0x41, 0x94})},
  };
  for (const RLECase& c : cases) {
    // Starts at -1, so the check catches a sum RunMethod never writes.
    Longint sum = -1;
    EXPECT_EQ(RunMethod(1, c.code, 0, &sum), c.expanded) << c.what;
    EXPECT_EQ(sum, testing::SumOf(c.expanded)) << c.what;
  }
}

TEST(ExpandRLE, ProgressCancelOnFirstBlockEndsAtOnce) {
  // Setting percent to -1 asks for cancellation; even the five-byte run must not be written.
  TShowProgressEvent cancel = [](Longint& percent) { percent = -1; };
  EXPECT_TRUE(RunMethod(1, Bytes({0x41, 0x94, 0x05}), 0, nullptr, 0, false, cancel).empty());
}

TEST(EncodeRLE, RoundTripsAndNeverEmitsShortRuns) {
  std::mt19937 rng(7);
  std::vector<std::vector<uint8_t>> inputs = {
      {}, Bytes({0x94}), Repeat(0x94, 600), Repeat(0x41, 3), Repeat(0x41, 256), Repeat(0, 70000)};
  std::vector<uint8_t> mixed;
  for (int i = 0; i < 50000; ++i) {
    // One byte in four is the escape value, the rest 0 to 2, in runs of 1 to 7, so short runs and
    // runs of 0x94 are frequent.
    uint8_t b = static_cast<uint8_t>(rng() % 4 == 0 ? 0x94 : rng() % 3);
    mixed.insert(mixed.end(), rng() % 7 + 1, b);
  }
  inputs.push_back(mixed);
  for (const auto& input : inputs) {
    std::vector<uint8_t> code;
    EncodeRLE(input.data(), input.size(), code);
    Longint sum = 0;
    EXPECT_EQ(RunMethod(1, code, 0, &sum), input);
    EXPECT_EQ(sum, testing::SumOf(input));
    // Every escape must be followed by 0 or a count of at least 3. Skipping past the count keeps a
    // count byte equal to 0x94 from being read as an escape.
    for (size_t i = 0; i + 1 < code.size(); ++i) {
      if (code[i] == 0x94) {
        EXPECT_TRUE(code[i + 1] == 0 || code[i + 1] >= 3) << "at " << i;
        ++i;
      }
    }
  }
}

}  // namespace
}  // namespace presetup
