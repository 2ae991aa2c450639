// The PreSetup program: prepares and starts the setup program of a product from the archives
// appended to its own file.
#include <string>
#include <vector>

#include "payload/stub_marker.h"
#include "platform/process.h"
#include "stub/presetup.h"

// presetup-kit pack takes only a file that carries these bytes for a stub. Only the program's
// entry has them, so the tests and the kit, which link the rest, carry none.
extern const char kStubMarker[];
const char kStubMarker[] = PRESETUP_STUB_MARKER_HEAD PRESETUP_STUB_MARKER_TAIL;

int main(int argc, char** argv) {
  // A read the compiler must make: neither it nor the linker's --gc-sections may drop the marker.
  static_cast<void>(*static_cast<const volatile char*>(kStubMarker));
  presetup::RestrictLibrarySearch();
  return presetup::RunStub(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                           argc > 0 ? argv[0] : "presetup");
}
