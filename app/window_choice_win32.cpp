/*
 * Uses the Win32 dialog without reading any environment setting, and gives a reason when that
 * window cannot be created.
 */
#include "app/presetup.h"
#include "platform/ui/win32_window_system.h"

namespace presetup {

std::unique_ptr<TWindowSystem> ChooseWindowSystem(std::string& error) {
  std::unique_ptr<TWindowSystem> window = CreateWin32WindowSystem();
  if (!window) error = "the dialog window cannot be created";
  return window;
}

}  // namespace presetup
