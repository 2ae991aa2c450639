// Hand-made archives of each method as other writers may leave them: an entry whose data holds
// whole bytes behind its last code, and behind the archive's total a whole entry and other data.
// Every file must come out byte for byte; the entry behind the total is no part of the archive.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compress/methods.h"
#include "samples/sample_data.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/codec_harness.h"

namespace presetup::testing {

struct TWalkSample {
  std::string what;
  std::vector<uint8_t> archive;
  std::map<std::string, std::vector<uint8_t>> files;  // host-relative name -> content
  int64_t leftOver;                                   // bytes behind the first entry's code
  int64_t beyondAt;                                   // offset of the entry behind the total
};

inline std::vector<TWalkSample> WalkSamples() {
  const std::vector<uint8_t> extra = Bytes({0x00, 0x00, 0x5A});
  auto make = [&](const std::string& what, uint8_t method, const std::string& id,
                  const std::vector<uint8_t>& first, std::vector<uint8_t> firstCode) {
    const std::vector<uint8_t> second = PseudoBinary(700, 2);
    std::vector<uint8_t> secondCode = second;
    if (method != kMethodStored) {
      secondCode.clear();
      EncodeMethod(method, second.data(), second.size(), secondCode);
    }
    const int64_t leftOver = static_cast<int64_t>(extra.size());
    firstCode.insert(firstCode.end(), extra.begin(), extra.end());
    ArchiveBytes bytes;
    bytes.Header(id, static_cast<Longint>(first.size() + second.size()))
        .Add({.name = "a.txt",
              .data = firstCode,
              .method = method,
              .expanded = static_cast<Longint>(first.size()),
              .checksum = SumOf(first)})
        .Add({.name = "sub\\b.bin",
              .data = secondCode,
              .method = method,
              .expanded = static_cast<Longint>(second.size()),
              .checksum = SumOf(second)});
    const auto beyondAt = static_cast<int64_t>(bytes.Bytes().size());
    bytes.Add({.name = "late.txt", .data = Bytes("late")}).Raw(Bytes("other data"));
    return TWalkSample{
        what, bytes.Bytes(), {{"a.txt", first}, {"sub/b.bin", second}}, leftOver, beyondAt};
  };
  auto encoded = [](uint8_t method, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> code;
    EncodeMethod(method, data.data(), data.size(), code);
    return code;
  };
  const std::vector<uint8_t> text = PseudoText(5000, 1);
  return {
      make("stored", kMethodStored, "NON", text, text),
      make("rle", kMethodRLE, "RLE", text, encoded(kMethodRLE, text)),
      make("lzh", kMethodLZH, "LZH", text, encoded(kMethodLZH, text)),
      make("lh5", kMethodLH5, "LH5", text, encoded(kMethodLH5, text)),
      // The starting code of 'A' (111001101) and seven bits of padding.
      make("lzh, one code", kMethodLZH, "LZH", Bytes("A"), Bytes({0xE6, 0x80})),
  };
}

}  // namespace presetup::testing
