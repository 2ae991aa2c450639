// Every method decodes the same bytes however the source splits its reads: one byte at a time
// (no word is ever buffered, so the careful paths do all the work), a few bytes, and around the
// frame's block size (the fast paths meet the end of a buffer at every offset).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "compress/methods.h"
#include "compress/tcompress.h"
#include "tests/support/codec_harness.h"

namespace presetup {
namespace {

// A source that delivers at most `most` bytes per read, as a pipe or a slow medium may.
class TTrickleStream : public TMemoryStream {
 public:
  TTrickleStream(std::vector<uint8_t> data, int64_t most)
      : TMemoryStream(std::move(data)), most_(most) {}
  int64_t Read(void* buffer, int64_t count) override {
    return TMemoryStream::Read(buffer, std::min(count, most_));
  }

 private:
  int64_t most_;
};

// Text, runs, matches at every distance and incompressible bytes, over several of the frame's
// blocks.
std::vector<uint8_t> Sample() {
  std::vector<uint8_t> data;
  const std::string text = "the quick brown fox jumps over the lazy dog; ";
  for (int i = 0; i < 400; ++i) data.insert(data.end(), text.begin(), text.end());
  data.insert(data.end(), 3000, 'z');
  uint32_t x = 19;
  for (int i = 0; i < 12000; ++i) {
    x = x * 1103515245u + 12345u;
    data.push_back(static_cast<uint8_t>(x >> 24));
  }
  // Copies of earlier stretches from near and far.
  for (size_t back : {5u, 300u, 4000u, 8000u, 20000u})
    data.insert(data.end(), data.end() - static_cast<ptrdiff_t>(back),
                data.end() - static_cast<ptrdiff_t>(back) + 700);
  return data;
}

TEST(ReadSizes, EveryMethodDecodesWhateverTheReadSize) {
  const std::vector<uint8_t> data = Sample();
  for (uint8_t method : {kMethodStored, kMethodRLE, kMethodLZH, kMethodLH5}) {
    std::vector<uint8_t> code = data;
    if (method != kMethodStored) {
      code.clear();
      EncodeMethod(method, data.data(), data.size(), code);
    }
    for (int64_t most : {1, 2, 3, 7, 8191, 8192, 8193}) {
      TTrickleStream source(code, most);
      TMemoryStream dest;
      TCompress c;
      c.ExpandStream(dest, source, static_cast<Longint>(code.size()),
                     static_cast<Longint>(data.size()), testing::SumOf(data), method,
                     MethodOfIndex(method)->ID, 0);
      EXPECT_TRUE(dest.Data() == data) << MethodLabel(method) << ", reads of " << most;
      EXPECT_EQ(source.GetPosition(), static_cast<int64_t>(code.size()))
          << MethodLabel(method) << ", reads of " << most;
    }
  }
}

}  // namespace
}  // namespace presetup
