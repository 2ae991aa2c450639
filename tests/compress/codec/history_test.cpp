#include "compress/codec/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace presetup {
namespace {

TEST(CopyMatch, EqualsAByteByByteCopyForEveryShortDistanceAndLength) {
  // Short distances repeat the bytes just written; the word steps must give the same bytes.
  for (unsigned distance = 1; distance <= 40; ++distance) {
    for (unsigned length = 3; length <= 256; ++length) {
      std::vector<uint8_t> expected(distance + length + kMatchCopySlack);
      for (unsigned i = 0; i < distance; ++i) expected[i] = static_cast<uint8_t>(i * 37 + 1);
      std::vector<uint8_t> actual = expected;
      for (unsigned k = 0; k < length; ++k) expected[distance + k] = expected[k];
      CopyMatch(actual.data() + distance, distance, length);
      ASSERT_TRUE(
          std::equal(expected.begin(), expected.begin() + distance + length, actual.begin()))
          << "distance " << distance << ", length " << length;
    }
  }
}

}  // namespace
}  // namespace presetup
