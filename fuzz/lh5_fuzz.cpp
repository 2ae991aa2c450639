// LH5 fuzz target. The first byte picks the mode, the next three give an expected size (bounded).
//   even mode byte: the rest is a compressed stream, expanded to the expected size; only a bad
//                   code table may be reported, and nothing may read or write out of bounds.
//   odd mode byte:  the rest is plain data, encoded and expanded again; it must come back whole.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "compress/common/exceptions.h"
#include "compress/common/frame.h"
#include "compress/lh5/lh5_encoder.h"
#include "compress/methods.h"
#include "platform/stream.h"

namespace {

constexpr presetup::Longint kMaxExpectedSize = 1 << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace presetup;
  if (size < 4) return 0;
  const bool roundTrip = (data[0] & 1) != 0;
  const auto expected =
      static_cast<Longint>((data[1] | (data[2] << 8) | (data[3] << 16)) % (kMaxExpectedSize + 1));
  data += 4;
  size -= 4;
  if (!roundTrip) {
    TBufferStream source(data, size);
    TNullStream dest;
    Longint checksum = 0;
    try {
      RunCodec(dest, source, static_cast<Longint>(size), expected, 4, checksum, false, 0, {});
    } catch (const ELZHBadDecodeTable&) {
    }
    return 0;
  }
  std::vector<uint8_t> code;
  EncodeLH5(data, size, code);
  TBufferStream source(code.data(), code.size());
  TMemoryStream dest;
  Longint checksum = 0;
  RunCodec(dest, source, static_cast<Longint>(code.size()), static_cast<Longint>(size), 4, checksum,
           false, 0, {});
  if (dest.Data() != std::vector<uint8_t>(data, data + size)) std::abort();
  return 0;
}
