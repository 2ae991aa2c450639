// Decodes arbitrary bytes as an LZH entry, or sends them through the encoder and back.
//
// The first three bytes choose the run: the first two are the expected size, times 16 with flag
// 0x08 (up to 1 MiB); flag 0x40 makes the size negative, 0x20 installs a progress handler that
// cancels the first block, 0x80 asks for a round trip of the rest instead (0x10: with the
// exhaustive greedy search).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compress/lzh/lzh.h"
#include "compress/methods.h"
#include "platform/stream.h"

using namespace presetup;

namespace {

void RoundTrip(const uint8_t* data, size_t size, const TLZHMatchSearch& search) {
  std::vector<uint8_t> code;
  EncodeLZH(data, size, code, search);
  TBufferStream source(code.data(), code.size());
  TMemoryStream dest;
  Longint sum = 0;
  RunCodec(dest, source, static_cast<Longint>(code.size()), static_cast<Longint>(size), 2, sum,
           false, 0, {});
  const std::vector<uint8_t>& out = dest.Data();
  if (out.size() != size || (size > 0 && !std::equal(out.begin(), out.end(), data))) std::abort();
  if (source.GetPosition() != static_cast<int64_t>(code.size()) && size > 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t flags = data[2];
  Longint destSize = data[0] | data[1] << 8;
  if (flags & 0x08) destSize <<= 4;
  data += 3;
  size -= 3;

  if (flags & 0x80) {
    RoundTrip(data, size, flags & 0x10 ? TLZHMatchSearch{false, 0} : TLZHMatchSearch{});
    return 0;
  }
  if (flags & 0x40) destSize = -destSize;
  TShowProgressEvent progress;
  if (flags & 0x20) progress = [](Longint& percent) { percent = -1; };

  TBufferStream source(data, size);
  TNullStream dest;
  Longint sum = 0;
  RunCodec(dest, source, static_cast<Longint>(size), destSize, 2, sum, false, 0, progress);
  // Every run ends with the expected size, plus at most the rest of a last match.
  const int64_t produced = dest.GetSize();
  if (destSize <= 0 ? produced != 0 : produced < destSize || produced >= destSize + 60)
    std::abort();
  return 0;
}
