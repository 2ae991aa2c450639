// The LZH method on text and binary data: decoding throughput (bytes of output), encoding
// throughput and the size against the exhaustive greedy parse.
//
// The samples are the files named by PRESETUP_LZH_TEXT and PRESETUP_LZH_BINARY, or generated
// ones of 8 MiB. The same program also serves bench/compare_lzh.sh as a whole-process tool:
//   lzh_bench encode INPUT ARCHIVE.lzh [--greedy]   writes INPUT as the one -lh1- member
//   lzh_bench decode ARCHIVE.lzh OUTPUT              expands the first -lh1- member into OUTPUT
// Decoding runs the method inside the codec frame, as an archive entry is expanded.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "compress/lzh/lzh.h"
#include "compress/methods.h"
#include "platform/stream.h"
#include "samples/lha_container.h"
#include "samples/sample_data.h"

namespace presetup {
namespace {

constexpr size_t kGeneratedSize = 8 << 20;

std::vector<uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot open ") + path);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> GeneratedText() {
  return testing::PseudoText(kGeneratedSize, 1);
}
std::vector<uint8_t> GeneratedBinary() {
  return testing::PseudoBinary(kGeneratedSize, 2);
}

enum class TSample { Text, Binary };

struct TSampleData {
  std::vector<uint8_t> data;
  std::vector<uint8_t> code;    // EncodeLZH with the default search
  std::vector<uint8_t> greedy;  // the exhaustive greedy parse
};

const TSampleData& Sample(TSample which) {
  auto load = [](const char* variable, std::vector<uint8_t> (*generate)()) {
    TSampleData s;
    const char* path = std::getenv(variable);
    s.data = path && *path ? ReadAll(path) : generate();
    EncodeLZH(s.data.data(), s.data.size(), s.code);
    EncodeLZH(s.data.data(), s.data.size(), s.greedy, TLZHMatchSearch{false, 0});
    return s;
  };
  static const TSampleData text = load("PRESETUP_LZH_TEXT", GeneratedText);
  static const TSampleData binary = load("PRESETUP_LZH_BINARY", GeneratedBinary);
  return which == TSample::Text ? text : binary;
}

// Discards writes without touching memory: measures the method, not a copy into a vector.
class TSink : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override { return count; }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

void SetSizeCounters(benchmark::State& state, const TSampleData& s) {
  const auto size = static_cast<double>(s.data.size());
  state.counters["ratio"] = static_cast<double>(s.code.size()) / size;
  state.counters["greedy_ratio"] = static_cast<double>(s.greedy.size()) / size;
}

void BM_LZHExpand(benchmark::State& state, TSample which) {
  const TSampleData& s = Sample(which);
  for (auto _ : state) {
    TBufferStream source(s.code.data(), s.code.size());
    TSink sink;
    Longint sum = 0;
    RunCodec(sink, source, static_cast<Longint>(s.code.size()), static_cast<Longint>(s.data.size()),
             2, sum, false, 0, {});
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
  SetSizeCounters(state, s);
}
BENCHMARK_CAPTURE(BM_LZHExpand, text, TSample::Text)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZHExpand, binary, TSample::Binary)->Unit(benchmark::kMillisecond);

void BM_LZHEncode(benchmark::State& state, TSample which, TLZHMatchSearch search) {
  const TSampleData& s = Sample(which);
  std::vector<uint8_t> code;
  for (auto _ : state) {
    code.clear();
    EncodeLZH(s.data.data(), s.data.size(), code, search);
    benchmark::DoNotOptimize(code.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
  SetSizeCounters(state, s);
}
BENCHMARK_CAPTURE(BM_LZHEncode, text, TSample::Text, TLZHMatchSearch{})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZHEncode, binary, TSample::Binary, TLZHMatchSearch{})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZHEncode, text_greedy_longest, TSample::Text, TLZHMatchSearch{false, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LZHEncode, binary_greedy_longest, TSample::Binary, TLZHMatchSearch{false, 0})
    ->Unit(benchmark::kMillisecond);

void WriteAll(const char* path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(std::string("cannot write ") + path);
}

int Encode(const char* input, const char* archive, bool greedy) {
  const std::vector<uint8_t> data = ReadAll(input);
  std::vector<uint8_t> raw;
  EncodeLZH(data.data(), data.size(), raw, greedy ? TLZHMatchSearch{false, 0} : TLZHMatchSearch{});
  const char* slash = std::strrchr(input, '/');
  WriteAll(archive, testing::WrapLha("-lh1-", raw, data, slash ? slash + 1 : input));
  return 0;
}

int Decode(const char* archive, const char* output) {
  for (const auto& m : testing::ReadLhaMembers(ReadAll(archive))) {
    if (m.method != "-lh1-") continue;
    TBufferStream source(m.data.data(), m.data.size());
    TFileStream dest(output, TFileMode::fmCreate);
    Longint checksum = 0;
    RunCodec(dest, source, static_cast<Longint>(m.data.size()),
             static_cast<Longint>(m.originalSize), 2, checksum, false, 0, {});
    return 0;
  }
  std::fprintf(stderr, "%s: no -lh1- member\n", archive);
  return 1;
}

}  // namespace
}  // namespace presetup

// Our own main (it takes precedence over the one in benchmark_main): the tool commands first,
// the benchmarks otherwise.
int main(int argc, char** argv) {
  try {
    if (argc >= 4 && std::strcmp(argv[1], "encode") == 0)
      return presetup::Encode(argv[2], argv[3], argc >= 5 && std::strcmp(argv[4], "--greedy") == 0);
    if (argc == 4 && std::strcmp(argv[1], "decode") == 0) return presetup::Decode(argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lzh_bench: %s\n", e.what());
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
