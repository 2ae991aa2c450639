// presetup-kit: the installer author's tool. Creates, lists, tests and extracts archives, packs
// a stub with its payload and inspects a packed installer.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pending_files.h"
#include "tools/kit_cli.h"
#include "tools/kit_commands.h"

#ifndef PRESETUP_VERSION
// Used when the build defines no PRESETUP_VERSION.
#define PRESETUP_VERSION "0.0.0"
#endif

namespace {

// Printed to stdout when help is asked for and to stderr when no arguments are given. The exit
// codes listed at its end match the constants in kit_cli.h.
constexpr const char* kHelp = R"(Usage: presetup-kit COMMAND [OPTIONS] ARGS...

Archives:
  create  ARCHIVE [-m non|rle|lzh|lh5] [--key N [--lock 1|2]] [-C DIR] [-j N] [--force] FILE...
          Write an archive of the files (directories are added with their contents);
          the method defaults to lzh. An existing ARCHIVE is kept unless --force.
          Names are stored relative to DIR (default: the current directory).
          --key N locks every entry with the key N; --lock 2 (the default with a key)
          also scrambles the data, --lock 1 only locks it.
          -j N parses with N threads (default: one per core; 1 = no threads).
  list    ARCHIVE|INSTALLER [--json]
          List the entries: sizes, ratio, method, date, time, attributes, checksum, lock.
  test    ARCHIVE|INSTALLER [--key N]
          Expand every entry in memory and check its checksum; writes nothing.
  extract ARCHIVE|INSTALLER [-d DIR] [--key N] [--force] [NAME...]
          Expand the entries (or only the NAMEs, compared ignoring case) into DIR
          (default: the current directory). Existing files are kept unless --force is
          given. Names that would leave DIR are refused. An installer's archives go
          into DIR/vek.dat/ and DIR/zdata1.dsk/; NAME may begin with its part there.

Installers:
  pack    [--stub STUB | --flavour native|console] --texts TEXTS --setup ARCHIVE
          --data FILE -o INSTALLER [--force] [--any-setup]
          Append the payload (ten texts, two archives) to a copy of the stub. TEXTS is
          a UTF-8 key=value file (see examples/texts); the sizes are filled in.
          Without --stub the installed stub is used: the native one (a window where a
          display is reachable) unless --flavour console asks for the console one.
          Refused: a stub that is not a presetup stub or already carries a payload, and
          a setup archive that is damaged or holds neither vek_s32.exe nor vek_s16.exe
          at its top level (--any-setup packs such a setup archive anyway).
  inspect INSTALLER [--json]
          Show the trailer, the payload offset, the ten texts, the archives and the
          names of their entries.
  unpack  INSTALLER -d DIR [--force]
          Write stub, texts, vek.dat and zdata1.dsk back to DIR; packing them again
          gives the same installer byte for byte.

A file that holds several archives back to back is listed, tested and extracted whole.
An installer is read as its setup archive (vek.dat) and its data blob (zdata1.dsk), each
entry marked with its part; a data blob that is no archive is said to be one, not an error.
The key may also come from the environment setting PRESETUP_KEY, which keeps it out of
process listings; --key wins over it.

Options:
  -q, --quiet    print nothing but errors
  -v, --verbose  list each file as it is written (create, extract)
  -h, --help     show this help and exit
  --version      show the version and exit

Exit codes: 0 success, 1 bad data (checksum, header, key, damaged or unsafe archive),
2 usage error, 3 I/O error (a file cannot be opened, created, read or written).
)";

}  // namespace

int main(int argc, char** argv) {
  using namespace presetup::kit;
  // Interrupted, the kit leaves no half-written file behind.
  presetup::RemovePendingFilesOnSignals();
  // Drops the program name from the arguments.
  std::vector<std::string> args(argv + 1, argv + argc);
  // With nothing to run, the help text goes to stderr and the exit is a usage error, not success.
  if (args.empty()) {
    std::fputs(kHelp, stderr);
    return kExitUsage;
  }
  // This is a copy rather than a reference, because the erase below would leave a reference to
  // args[0] pointing at the wrong element.
  const std::string command = args[0];
  // Help and version are recognised only as the first argument here; the word "help" also counts
  // there.
  if (command == "-h" || command == "--help" || command == "help") {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::printf("presetup-kit %s\n", PRESETUP_VERSION);
    return kExitOk;
  }
  // Each Run function receives only the arguments after the command name.
  args.erase(args.begin());
  // "-h" or "--help" anywhere before "--" prints help and exits 0, even after an unknown command
  // name. After "--" they are left as positional arguments, as TOptions treats them.
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      std::fputs(kHelp, stdout);
      return kExitOk;
    }
    if (arg == "--") break;
  }
  // Looks up the command by exact, case-sensitive name in declaration order.
  struct {
    const char* name;
    int (*run)(const TArgs&);
  } const commands[] = {{"create", RunCreate},   {"list", RunList}, {"test", RunTest},
                        {"extract", RunExtract}, {"pack", RunPack}, {"inspect", RunInspect},
                        {"unpack", RunUnpack}};
  for (const auto& c : commands)
    if (command == c.name) return c.run(args);
  // Passing an empty where omits the prefix. Report returns exit 2 and adds the "--help" hint.
  return Report("", UsageError("unknown command '" + command + "'"));
}
