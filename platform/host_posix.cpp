#include "platform/host.h"

namespace presetup {

const bool kWindowsHost = false;

}  // namespace presetup
