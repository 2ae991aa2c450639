// The PreSetup program: its entry and the choice of window system.
#pragma once

#include <memory>
#include <string>

#include "app/system_services.h"
#include "platform/ui/window_system.h"

namespace presetup {

// Runs the program on a window system and returns its exit code.
int RunPreSetup(TWindowSystem& windowSystem, TSystemServices& system);

// The window system that the environment setting PRESETUP_UI names: "console" (the default),
// the dialog in the terminal. Returns nothing, with a reason, for an unknown name.
std::unique_ptr<TWindowSystem> ChooseWindowSystem(std::string& error);

}  // namespace presetup
