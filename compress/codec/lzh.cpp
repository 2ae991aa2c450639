#include "compress/codec/lzh.h"

#include "compress/exceptions.h"

namespace presetup {

// Placeholder until the LZH method lands.
void ExpandLZH(TCodecFrame&, Longint) { throw Exception("LZH method not available"); }
void EncodeLZH(const uint8_t*, size_t, std::vector<uint8_t>&) {
  throw Exception("LZH method not available");
}

}  // namespace presetup
