// The PreSetup program: prepares and starts the setup program of a product from the archives
// appended to its own file.
#include <cstdio>

#include "app/presetup.h"
#include "platform/process.h"

int main() {
  presetup::RestrictLibrarySearch();
  std::string error;
  std::unique_ptr<presetup::TWindowSystem> windowSystem = presetup::ChooseWindowSystem(error);
  if (!windowSystem) {
    std::fprintf(stderr, "presetup: %s\n", error.c_str());
    return 2;
  }
  presetup::TSystemServices system;
  return presetup::RunPreSetup(*windowSystem, system);
}
