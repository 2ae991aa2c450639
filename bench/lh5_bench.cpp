// The LH5 method in process on 24 MiB: expansion inside the codec frame, and the encoder.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "compress/common/frame.h"
#include "compress/lh5/lh5_encoder.h"
#include "compress/methods.h"
#include "platform/stream.h"

namespace presetup {
namespace {

// 24 << 20 = 25,165,824 bytes, shared by both samples so their throughputs compare directly.
constexpr size_t kSize = 24 << 20;

// Words, indentation and numbers, like source text or a listing.
const std::vector<uint8_t>& TextLike() {
  // Built once on first call from a fixed seed, so every benchmark and every run sees the same
  // bytes.
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> v;
    v.reserve(kSize);
    std::mt19937 rng(1);
    const char* words[] = {"setup ", "archive ", "the ", "file ", "window ", "install ",
                           "data ",  "return ",  "if (", "int ",  "= 0;\n",  "    "};
    while (v.size() < kSize) {
      // About one piece in 20 is a decimal number below 100000; the others are drawn from the 12
      // words.
      if (rng() % 20 == 0) {
        for (char c : std::to_string(rng() % 100000)) v.push_back(static_cast<uint8_t>(c));
      } else {
        for (const char* w = words[rng() % 12]; *w; ++w) v.push_back(static_cast<uint8_t>(*w));
      }
    }
    // The last piece can run past kSize; resize cuts the sample back to exactly kSize bytes.
    v.resize(kSize);
    return v;
  }();
  return data;
}

// Records of small integers with noise, like tables in an executable.
const std::vector<uint8_t>& BinaryLike() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> v;
    v.reserve(kSize);
    std::mt19937 rng(2);
    while (v.size() < kSize) {
      // One value in four is a full random 32-bit word; the rest lie below 512, so their top two
      // bytes are zero.
      const auto value = static_cast<uint32_t>(rng() % 4 == 0 ? rng() : rng() % 512);
      for (int k = 0; k < 4; ++k) v.push_back(static_cast<uint8_t>(value >> (8 * k)));
      // About one record in eight gets a random extra byte, which shifts the 4-byte alignment of
      // every record after it.
      if (rng() % 8 == 0) v.push_back(static_cast<uint8_t>(rng()));
    }
    v.resize(kSize);
    return v;
  }();
  return data;
}

const std::vector<uint8_t>& Encoded(const std::vector<uint8_t>& data) {
  static std::vector<uint8_t> text;
  static std::vector<uint8_t> binary;
  // The cache is picked by the vector's address, not its content: any vector other than TextLike's
  // own shares the binary cache.
  std::vector<uint8_t>& code = &data == &TextLike() ? text : binary;
  // Encoding happens once per sample, on the first call, so the expand benchmarks never time the
  // encoder.
  if (code.empty()) EncodeLH5(data.data(), data.size(), code);
  return code;
}

void Expand(benchmark::State& state, const std::vector<uint8_t>& data) {
  const auto& code = Encoded(data);
  for (auto _ : state) {
    TBufferStream source(code.data(), code.size());
    TNullStream sink;
    Longint checksum = 0;
    // Method index 4 is the LH5 method; the packed size is the code's length and the expanded size
    // the original's.
    RunCodec(sink, source, static_cast<Longint>(code.size()), static_cast<Longint>(data.size()), 4,
             checksum, false, 0, {});
    benchmark::DoNotOptimize(checksum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
  // Compressed over original size: for example 6 MiB of code for the 24 MiB sample gives 0.25.
  state.counters["ratio"] = static_cast<double>(code.size()) / static_cast<double>(data.size());
}

void Encode(benchmark::State& state, const std::vector<uint8_t>& data) {
  // Reused across iterations: clear keeps the capacity, so later passes do not grow the buffer
  // again.
  std::vector<uint8_t> code;
  for (auto _ : state) {
    code.clear();
    EncodeLH5(data.data(), data.size(), code);
    benchmark::DoNotOptimize(code.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}

void BM_ExpandLH5Text(benchmark::State& state) {
  Expand(state, TextLike());
}
void BM_ExpandLH5Binary(benchmark::State& state) {
  Expand(state, BinaryLike());
}
void BM_EncodeLH5Text(benchmark::State& state) {
  Encode(state, TextLike());
}
void BM_EncodeLH5Binary(benchmark::State& state) {
  Encode(state, BinaryLike());
}
BENCHMARK(BM_ExpandLH5Text)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandLH5Binary)->Unit(benchmark::kMillisecond);
// Fixed at two iterations instead of letting the library choose how many to run.
BENCHMARK(BM_EncodeLH5Text)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_EncodeLH5Binary)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace presetup
