/*
 * Builds the application on the given window system, gives it its title, creates the one form,
 * runs the message loop and returns 0 once that loop ends.
 */
#include "app/presetup.h"

#include "app/form1.h"
#include "app/presetup_texts.h"

namespace presetup {

int RunPreSetup(TWindowSystem& windowSystem, TSystemServices& system) {
  TApplication Application(windowSystem);
  Application.Title = kApplicationTitle;
  TForm1 Form1(Application, system);
  Application.CreateForm(Form1);
  Application.Run();
  return 0;
}

}  // namespace presetup
