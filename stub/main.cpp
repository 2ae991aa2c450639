// The PreSetup program: prepares and starts the setup program of a product from the archives
// appended to its own file.
#include <string>
#include <vector>

#include "payload/stub_marker.h"
#include "platform/process.h"
#include "stub/presetup.h"
#ifdef _WIN32
#include "platform/console_output.h"
#include "platform/support_win32.h"
#include "stub/exit_status.h"
#endif

// presetup-kit pack takes only a file that carries these bytes for a stub. Only the program's
// entry has them, so the tests and the kit, which link the rest, carry none.
extern const char kStubMarker[];
const char kStubMarker[] = PRESETUP_STUB_MARKER_HEAD PRESETUP_STUB_MARKER_TAIL;

#ifdef _WIN32
// The arguments as the system keeps them, UTF-16, so that a folder name in any script arrives
// whole; the program works on them as UTF-8, as on every host.
int wmain(int argc, wchar_t** argv) {
  static_cast<void>(*static_cast<const volatile char*>(kStubMarker));
  presetup::RestrictLibrarySearch();
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) {
    std::string arg;
    if (!presetup::Utf8FromWide(argv[i], arg)) {
      presetup::AttachParentConsole();
      presetup::PrintText(stderr,
                          "argument %d holds an unpaired surrogate, which no name can hold\n", i);
      return presetup::kExitUsage;
    }
    args.push_back(arg);
  }
  const std::string invokedAs = args.empty() ? "presetup" : args.front();
  if (!args.empty()) args.erase(args.begin());
  return presetup::RunStub(args, invokedAs);
}
#else
int main(int argc, char** argv) {
  // A read the compiler must make: neither it nor the linker's --gc-sections may drop the marker.
  static_cast<void>(*static_cast<const volatile char*>(kStubMarker));
  presetup::RestrictLibrarySearch();
  return presetup::RunStub(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc),
                           argc > 0 ? argv[0] : "presetup");
}
#endif
