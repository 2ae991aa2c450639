#include "platform/host.h"

namespace presetup {

const bool kWindowsHost = true;

}  // namespace presetup
