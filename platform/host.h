// Facts about the host system the program is built for, one constant each, so that shared code
// asks instead of testing the build.
#pragma once

namespace presetup {

// True where the program is built for Windows: its users type options as "/S".
extern const bool kWindowsHost;

}  // namespace presetup
