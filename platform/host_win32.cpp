/*
 * Windows values: both the backslash and the slash separate folders.
 */
#include "platform/host.h"

namespace presetup {

const bool kWindowsHost = true;
const char* const kHostSeparators = "\\/";

}  // namespace presetup
