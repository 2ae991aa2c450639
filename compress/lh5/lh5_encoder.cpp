#include "compress/lh5/lh5_encoder.h"

#include "platform/exceptions.h"

namespace presetup {

// Placeholder until the LH5 method lands.
void EncodeLH5(const uint8_t*, size_t, std::vector<uint8_t>&) {
  throw Exception("LH5 method not available");
}

}  // namespace presetup
