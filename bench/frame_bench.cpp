// The codec frame on 64 MiB: the stored copy and RLE expansion of text-like data.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "compress/methods.h"
#include "compress/rle/rle.h"
#include "compress/tcompress.h"
#include "platform/stream.h"

namespace presetup {
namespace {

constexpr size_t kSize = 64 << 20;

// Words and spaces with an occasional run, like source text or a listing.
const std::vector<uint8_t>& TextLike() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> v;
    v.reserve(kSize);
    std::mt19937 rng(1);
    const char* words[] = {"setup ", "archive ", "the ", "file ", "window ", "install ", "data "};
    while (v.size() < kSize) {
      if (rng() % 50 == 0) {
        v.insert(v.end(), 8 + rng() % 40, ' ');
      } else {
        const char* w = words[rng() % 7];
        while (*w) v.push_back(static_cast<uint8_t>(*w++));
      }
    }
    v.resize(kSize);
    return v;
  }();
  return data;
}

// Discards writes without touching memory: measures the frame, not a copy into a vector.
class Sink : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override { return count; }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

void BM_StoredCopy(benchmark::State& state) {
  const auto& data = TextLike();
  TCompress c;
  for (auto _ : state) {
    TBufferStream source(data.data(), data.size());
    Sink sink;
    c.ExpandStream(sink, source, static_cast<Longint>(data.size()),
                   static_cast<Longint>(data.size()), 0, 0, "NON", 0);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_StoredCopy)->Unit(benchmark::kMillisecond);

void BM_RLEExpand(benchmark::State& state) {
  const auto& data = TextLike();
  static std::vector<uint8_t> code;
  if (code.empty()) EncodeRLE(data.data(), data.size(), code);
  for (auto _ : state) {
    TBufferStream source(code.data(), code.size());
    Sink sink;
    Longint sum = 0;
    RunCodec(sink, source, static_cast<Longint>(code.size()), 0, 1, sum, false, 0, {});
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  state.counters["ratio"] = static_cast<double>(code.size()) / static_cast<double>(data.size());
}
BENCHMARK(BM_RLEExpand)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace presetup
