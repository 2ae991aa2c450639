#include "compress/lh5/lh5_decoder.h"

#include "compress/exceptions.h"

namespace presetup {

// Placeholder until the LH5 method lands.
void ExpandLH5(TCodecFrame&, Longint) { throw Exception("LH5 method not available"); }

}  // namespace presetup
