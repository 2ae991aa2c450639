// The compressing direction of the LH5 method.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace presetup {

// Appends the lh5 bit stream of data to out.
void EncodeLH5(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace presetup
