/*
 * Turns the stub's arguments into a TStubCommandLine: at most one action (help, version, list,
 * check or extract), the flags that go with it, and an error text when they do not fit together.
 * ParseCommandLine reads the arguments once, in order, and keeps only the first error. It then
 * checks each flag against the final action, so the order of options does not matter. UsageLine
 * and HelpText build the texts shown for these options, with the Windows spellings `/?` and `/S`
 * added only when windowsHost is set.
 */
#include "stub/command_line.h"

#include "stub/exit_status.h"

namespace presetup {
namespace {

struct TActionOption {
  const char* Name;
  TStubAction Action;
};

// Searched linearly by exact name. `--extract` is the only action that takes a value.
constexpr TActionOption kActions[] = {
    {"--help", TStubAction::Help},       {"-h", TStubAction::Help},
    {"--version", TStubAction::Version}, {"--list", TStubAction::List},
    {"--check", TStubAction::Check},     {"--extract", TStubAction::Extract},
};

std::string Quoted(const std::string& argument) {
  return "'" + argument + "'";
}

}  // namespace

TStubCommandLine ParseCommandLine(const std::vector<std::string>& args, bool windowsHost) {
  TStubCommandLine line;
  bool actionGiven = false;
  // The loop ends as soon as Error is set, so only the first problem is reported.
  for (size_t i = 0; i < args.size() && line.Error.empty(); ++i) {
    std::string arg = args[i];
    std::string value;
    bool hasValue = false;
    // Only `--` options may carry `=value`, split at the first `=`: `--extract=a=b` gives
    // directory `a=b`, while `-h=x` stays whole and ends up as an unknown option.
    if (arg.rfind("--", 0) == 0 && arg.find('=') != std::string::npos) {
      value = arg.substr(arg.find('=') + 1);
      arg = arg.substr(0, arg.find('='));
      hasValue = true;
    }
    // On other hosts `/?` does not start with `-`, so it becomes an unexpected argument.
    if (windowsHost && arg == "/?" && !hasValue) arg = "--help";  // the Windows way to ask
    const TActionOption* action = nullptr;
    for (const TActionOption& a : kActions)
      if (arg == a.Name) action = &a;
    if (action) {
      // Repeating the same action, as in `--list --list`, is accepted; only two different actions
      // are an error.
      if (actionGiven && line.Action != action->Action) {
        line.Error = Quoted(args[i]) + " cannot be combined with another action";
      } else {
        line.Action = action->Action;
        actionGiven = true;
      }
      // The directory comes from `=value` or else from the next argument, whatever that argument
      // is: in `--extract --force` the directory is `--force`. An empty value, as in `--extract=`,
      // is an error.
      if (action->Action == TStubAction::Extract && line.Error.empty()) {
        if (!hasValue) {
          if (i + 1 >= args.size()) {
            line.Error = "'--extract' needs a directory";
            break;
          }
          value = args[++i];
        }
        if (value.empty()) line.Error = "'--extract' needs a directory";
        line.Directory = value;
      } else if (hasValue) {
        // For example `--list=x`; the message quotes the whole original argument, value included.
        line.Error = Quoted(args[i]) + " takes no value";
      }
    } else if (!hasValue && (arg == "--unattended" || (windowsHost && arg == "/S"))) {
      line.Unattended = true;
    } else if (!hasValue && arg == "--force") {
      line.Force = true;
    } else if (!hasValue && arg == "--accept-shared-temp") {
      line.AcceptSharedTemp = true;
    } else if (arg.rfind("-", 0) == 0 || (windowsHost && arg.rfind("/", 0) == 0)) {
      line.Error = "unknown option " + Quoted(args[i]);
    } else {
      line.Error = "unexpected argument " + Quoted(args[i]);
    }
  }
  // These checks run after the loop, so `--force --extract d` is accepted just as `--extract d
  // --force` is.
  if (line.Error.empty() && line.Force && line.Action != TStubAction::Extract)
    line.Error = "'--force' goes with '--extract' only";
  if (line.Error.empty() && line.Unattended && line.Action != TStubAction::Run)
    line.Error = "'--unattended' runs the installer; it goes with no other action";
  if (line.Error.empty() && line.AcceptSharedTemp && line.Action != TStubAction::Run)
    line.Error = "'--accept-shared-temp' runs the installer; it goes with no other action";
  return line;
}

std::string UsageLine(const std::string& program, bool windowsHost) {
  return "usage: " + program + " [--unattended" + (windowsHost ? " | /S" : "") +
         " | --list | --check | --extract DIR [--force] | --help | --version]"
         " [--accept-shared-temp]";
}

// Descriptions line up in column 21, so the Windows and non-Windows spellings of the unattended
// and help entries are padded to the same width. The exit status numbers come from the kExit
// constants, so the text follows their values.
std::string HelpText(const std::string& program, bool windowsHost) {
  const std::string unattended = windowsHost ? "  --unattended, /S" : "  --unattended    ";
  return UsageLine(program, windowsHost) +
         "\n"
         "\n"
         "Prepares and starts the setup program this installer carries. Without options it\n"
         "shows its dialog; OK copies its archives to C:\\temp, expands the setup archive there,\n"
         "starts the setup program in the current directory, waits for it and cleans up.\n"
         "\n" +
         unattended +
         "  no dialog: OK is pressed at once, messages go to stderr\n"
         "  --accept-shared-temp\n"
         "                    run with administrator rights although other users may write in\n"
         "                    C:\\temp (they could replace what it starts); refused otherwise\n"
         "  --list            show the texts and the entries of both archives; write nothing\n"
         "  --check           verify the whole payload and every entry's checksum; write nothing\n"
         "  --extract DIR     write the setup archive's files and zdata1.dsk into DIR; run "
         "nothing\n"
         "  --force           with --extract: replace files that exist in DIR\n"
         "  --help" +
         std::string(windowsHost ? ", /?        " : "            ") + "show this help\n" +
         "  --version         show the version\n"
         "\n" +
         (windowsHost
              ? "Started from a command prompt, it writes there; 'start /wait' (or a .bat file) "
                "waits\n"
                "for it and gives its exit status in %ERRORLEVEL%. A console window is written in\n"
                "its own characters (UTF-16); output redirected to a file or a pipe is UTF-8.\n"
                "\n"
              : "Output is UTF-8.\n\n") +
         "Exit status: the setup program's own when it ran to its end; otherwise\n"
         "  " +
         std::to_string(kExitSuccess) +
         "  done (--list, --check, --extract, --help, --version)\n"
         "  " +
         std::to_string(kExitCancelled) +
         "  cancelled or closed: Cancel, Close, end of input, Ctrl-C, SIGTERM, SIGHUP\n"
         "  " +
         std::to_string(kExitUsage) +
         "  usage error\n"
         "  " +
         std::to_string(kExitDamaged) +
         "  not an installer, or its payload is damaged or cannot be copied\n"
         "  " +
         std::to_string(kExitExpansionFailed) +
         "  the setup archive did not expand, or --extract could not write DIR\n"
         "  " +
         std::to_string(kExitLaunchFailed) +
         "  the setup program could not be started\n"
         "  " +
         std::to_string(kExitDriveUnusable) +
         "  drive C or C:\\temp cannot be used safely (a link, or others may write there)\n"
         "  " +
         std::to_string(kExitAnotherInstaller) +
         "  another installer is running on the same drive C\n"
         "  " +
         std::to_string(kExitNoWindow) +
         "  the dialog's window could not be created (no display)\n";
}

}  // namespace presetup
