#include "compress/common/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace presetup {
namespace {

TEST(CopyMatch, EqualsAByteByByteCopyForEveryShortDistanceAndLength) {
  // Short distances repeat the bytes just written; the word steps must give the same bytes, and
  // the copy for short matches (which may write 40 bytes whatever the length) as well.
  struct Copy {
    const char* name;
    void (*copy)(uint8_t*, unsigned, unsigned);
    unsigned slack;
  };
  for (const Copy& c : {Copy{"CopyMatch", CopyMatch, kMatchCopySlack},
                        Copy{"CopyShortMatch", CopyShortMatch, 40}}) {
    for (unsigned distance = 1; distance <= 48; ++distance) {
      for (unsigned length = 3; length <= 256; ++length) {
        std::vector<uint8_t> expected(distance + length + c.slack);
        for (unsigned i = 0; i < distance; ++i) expected[i] = static_cast<uint8_t>(i * 37 + 1);
        std::vector<uint8_t> actual = expected;
        for (unsigned k = 0; k < length; ++k) expected[distance + k] = expected[k];
        c.copy(actual.data() + distance, distance, length);
        ASSERT_TRUE(
            std::equal(expected.begin(), expected.begin() + distance + length, actual.begin()))
            << c.name << ", distance " << distance << ", length " << length;
      }
    }
  }
}

}  // namespace
}  // namespace presetup
