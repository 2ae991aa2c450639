/*
 * POSIX values: not Windows, and only the slash separates folders.
 */
#include "platform/host.h"

namespace presetup {

const bool kWindowsHost = false;
const char* const kHostSeparators = "/";

}  // namespace presetup
