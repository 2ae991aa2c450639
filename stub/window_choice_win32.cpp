// The window system on Windows: the Win32 window, which every Windows has. PRESETUP_UI chooses
// between the window and the terminal on hosts that may lack a display; it has nothing to choose
// here, and a GUI program could not report a wrong name anyway.
#include "platform/ui/win32_window_system.h"
#include "stub/presetup.h"

namespace presetup {

std::unique_ptr<TWindowSystem> ChooseWindowSystem(std::string& /*error*/) {
  return CreateWin32WindowSystem();
}

}  // namespace presetup
