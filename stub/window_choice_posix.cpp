// The window system on POSIX hosts: the native window on an X display, or the console dialog.
#include <unistd.h>

#include <cstdlib>

#include "platform/ui/console_window_system.h"
#include "stub/presetup.h"
#ifdef PRESETUP_NATIVE_WINDOW
#include "platform/ui/fltk_window_system.h"
#endif

namespace presetup {

std::unique_ptr<TWindowSystem> ChooseWindowSystem(std::string& error) {
  const char* setting = std::getenv("PRESETUP_UI");
  // An unset variable and an empty one both count as no choice.
  std::string name = setting && *setting ? setting : "";
#ifdef PRESETUP_NATIVE_WINDOW
  // In the native build, having no choice tries the native window first and falls back to the
  // console when it cannot be created. Only an explicit "native" turns that failure into an error.
  if (name.empty() || name == "native") {
    if (std::unique_ptr<TWindowSystem> native = CreateFltkWindowSystem()) return native;
    if (name == "native") {
      error = "PRESETUP_UI=native: no X display can be reached (DISPLAY)";
      return nullptr;
    }
  }
  const char* known = "console, native";
#else
  const char* known = "console";
#endif
  // The console dialog reads standard input and writes standard output. It is also told whether
  // standard input is a terminal.
  if (name.empty() || name == "console")
    return std::make_unique<TConsoleWindowSystem>(STDIN_FILENO, stdout, isatty(STDIN_FILENO) == 1);
  // The message lists only the names this build can honour.
  error = "PRESETUP_UI=" + name + " names no window system (known: " + known + ")";
  return nullptr;
}

}  // namespace presetup
