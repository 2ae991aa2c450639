#include "app/presetup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/form1.h"
#include "app/presetup_texts.h"
#include "platform/ui/console_window_system.h"

namespace presetup {

int RunPreSetup(TWindowSystem& windowSystem, TSystemServices& system) {
  TApplication Application(windowSystem);
  Application.Title = kApplicationTitle;
  TForm1 Form1(Application, system);
  Application.CreateForm(Form1);
  Application.Run();
  return 0;
}

std::unique_ptr<TWindowSystem> ChooseWindowSystem(std::string& error) {
  const char* setting = std::getenv("PRESETUP_UI");
  std::string name = setting && *setting ? setting : "console";
  if (name == "console")
    return std::make_unique<TConsoleWindowSystem>(STDIN_FILENO, stdout, isatty(STDIN_FILENO) == 1);
  error = "PRESETUP_UI=" + name + " names no window system (known: console)";
  return nullptr;
}

}  // namespace presetup
