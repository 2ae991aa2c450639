#include "compress/rle/rle.h"

namespace presetup {

void EncodeRLE(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  out.reserve(out.size() + size + size / 64 + 16);
  size_t i = 0;
  while (i < size) {
    uint8_t b = data[i];
    if (b == RLEEscape) {
      out.push_back(RLEEscape);
      out.push_back(0);
      ++i;
      continue;
    }
    size_t run = 1;
    while (run < 255 && i + run < size && data[i + run] == b) ++run;
    if (run >= 3) {
      out.push_back(b);
      out.push_back(RLEEscape);
      out.push_back(static_cast<uint8_t>(run));
    } else {
      for (size_t k = 0; k < run; ++k) out.push_back(b);
    }
    i += run;
  }
}

}  // namespace presetup
