// The PreSetup program: prepares and starts the setup program of a product from the archives
// appended to its own file.
#include <string>
#include <vector>

#include "app/presetup.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  presetup::RestrictLibrarySearch();
  return presetup::RunStub(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                           argc > 0 ? argv[0] : "presetup");
}
