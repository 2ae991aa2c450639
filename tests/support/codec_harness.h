// Helpers for running one method inside a codec frame over bytes in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compress/common/events.h"
#include "compress/methods.h"
#include "platform/stream.h"

namespace presetup::testing {

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

inline std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Runs method 1, 2 or 4 over the compressed bytes; returns the expanded bytes. Strict: the data
// must end where the entry does (see RunCodec).
inline std::vector<uint8_t> RunMethod(uint8_t method, const std::vector<uint8_t>& compressed,
                                      Longint destSize, Longint* checksum = nullptr,
                                      Longint key = 0, bool keyed = false,
                                      const TShowProgressEvent& progress = {},
                                      bool strict = false) {
  TMemoryStream source(compressed);
  TMemoryStream dest;
  Longint sum = 0;
  RunCodec(dest, source, static_cast<Longint>(compressed.size()), destSize, method, sum, keyed, key,
           progress, strict);
  if (checksum) *checksum = sum;
  return dest.Data();
}

inline Longint SumOf(const std::vector<uint8_t>& bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<Longint>(sum);
}

}  // namespace presetup::testing
