// The PreSetup program: its entry and the choice of window system.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/ui/window_system.h"
#include "stub/system_services.h"

namespace presetup {

// The dialog's window could not be created (no display, a desktop that takes no windows), so
// nobody could answer the dialog; the message is the window system's reason.
class EWindowUnavailable : public Exception {
 public:
  using Exception::Exception;
};

// The whole program: its command line (args after the program's own name, invokedAs), then the
// dialog or what an option asks for. Returns the exit status (exit_status.h).
int RunStub(const std::vector<std::string>& args, const std::string& invokedAs);

// Runs the dialog on a window system and returns the exit status. When another installer holds
// drive C, this one says so and ends having written nothing. Raises EWindowUnavailable, having
// written nothing, when the dialog's window cannot be created. acceptSharedTemp: go on with
// administrator rights in a C:\temp that other users may write in.
int RunPreSetup(TWindowSystem& windowSystem, TSystemServices& system,
                bool acceptSharedTemp = false);

// The window system that the environment setting PRESETUP_UI names: "console", the dialog in the
// terminal, or (in the stub built with the native window) "native", the dialog in a window on
// the X display. Unset, it is the native window where a display is reachable, else the console.
// Returns nothing, with a reason, for an unknown name or an unreachable display. On Windows it is
// always the Win32 window. (One implementation per operating system: window_choice_*.cpp.)
std::unique_ptr<TWindowSystem> ChooseWindowSystem(std::string& error);

}  // namespace presetup
