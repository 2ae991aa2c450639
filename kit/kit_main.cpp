// presetup-kit: the installer author's tool. Creates, lists, tests and extracts archives, packs
// a stub with its payload and inspects a packed installer.
//
// The command line is parsed with CLI11: one subcommand per command, each with its own options
// and help. What CLI11 reports as a parse error is turned into the kit's one-line usage error.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kit/kit_cli.h"
#include "kit/kit_commands.h"
#include "platform/console_output.h"
#include "platform/host.h"
#include "platform/pending_files.h"

#ifdef _WIN32
#include "platform/support_win32.h"
#endif

#ifndef PRESETUP_VERSION
// The version that --version prints when the build defines none.
#define PRESETUP_VERSION "0.0.0"
#endif

namespace {

using namespace presetup;
using namespace presetup::kit;

// One row of the command table. It drives the CLI11 subcommand, the usage line in help and the
// TOptions handed to Run.
struct TCommand {
  const char* Name;
  const char* Usage;    // what follows "presetup-kit" in the usage line
  const char* Summary;  // one line, for the list of commands
  const char* Details;  // the rest of the command's help
  std::vector<TOptionDef> Options;
  TCommandBody Run;
};

// create's wording of --verbose, with the same names as kVerbose.
const TOptionDef kVerboseList{"--verbose", "-v", false, "", "print each file as it is written"};

// The options of the commands that store files (create, add).
const TOptionDef kLock{"--lock", "", true, "1|2",
                       "with a key: 2 (the default) locks and scrambles the data, 1 only locks it"};
// Shared by create and add, so both commands' help says the same.
const TOptionDef kJobs{"--jobs", "-j", true, "N",
                       "parse with N threads (default: one per core; 1 = none)"};
const TOptionDef kBaseDirectory{"--directory", "-C", true, "DIR",
                                "store names relative to DIR (default: .)"};
const TOptionDef kDereference{"--dereference", "-h", false, "",
                              "store the file a symbolic link points to"};
const TOptionDef kMtime{"--mtime", "", true, "TIME",
                        "clamp dates to TIME: @SECONDS or YYYY-MM-DD[ HH:MM[:SS]], in UTC"};

// Built once on first use. Its order is the order of the command list and decides ties between
// suggestions.
const std::vector<TCommand>& Commands() {
  static const std::vector<TCommand> commands = {
      {"create",
       "create ARCHIVE [OPTIONS] FILE...",
       "write an archive of the files",
       R"(Directories are added with their contents, in name order; an empty directory cannot be
stored (the format keeps files only) and is left out with a note. Names are stored relative to
DIR: a leading '/' is removed (with a note) and "a/../b" becomes "b". A symbolic link is left
out with a warning unless --dereference stores the file it points to.
ARCHIVE "-" writes the archive to standard output. An existing ARCHIVE is kept unless --force.

Dates: each entry carries its file's modification time, as local time, unless SOURCE_DATE_EPOCH
(seconds since 1970) or --mtime gives a time; then every later date becomes that time and all
dates are taken in UTC, so the same files give the same archive byte for byte anywhere.
--mtime wins over SOURCE_DATE_EPOCH.)",
       {{"--method", "-m", true, "METHOD", "non, rle, lzh (the default) or lh5, in any case"},
        kKey,
        kLock,
        kJobs,
        kBaseDirectory,
        kDereference,
        kMtime,
        {"--force", "-f", false, "", "overwrite an existing ARCHIVE"},
        kQuiet,
        kVerboseList},
       presetup::kit::RunCreate},
      {"add",
       "add ARCHIVE [OPTIONS] FILE...",
       "add files to an archive, or replace its entries",
       R"(Adds the files as create would store them; a file whose stored name an entry has already
(compared ignoring case) replaces that entry. The other entries are kept as they are: their data
is copied, never expanded or compressed again. New entries take the archive's method unless -m
gives one. The archive is written anew beside itself and takes its place only when complete.)",
       {{"--method", "-m", true, "METHOD",
         "non, rle, lzh or lh5, in any case (default: the archive's)"},
        kKey,
        kLock,
        kJobs,
        kBaseDirectory,
        kDereference,
        kMtime,
        kQuiet,
        {"--verbose", "-v", false, "", "name each entry added or replaced"}},
       presetup::kit::RunAdd},
      {"delete",
       "delete ARCHIVE [OPTIONS] NAME...",
       "remove entries from an archive",
       R"(Removes the entries of the NAMEs (compared ignoring case, either separator); a NAME that
is not in the archive is an error and changes nothing. The other entries are kept as they are.
The archive is written anew beside itself and takes its place only when complete.)",
       {kQuiet, {"--verbose", "-v", false, "", "name each entry removed"}},
       presetup::kit::RunDelete},
      {"list",
       "list ARCHIVE|INSTALLER [OPTIONS]",
       "list the entries of an archive",
       R"(One line per entry (size, packed size, ratio, method, date, time, attributes, checksum,
lock value, name) under a line per archive, then a totals line: entries, size, packed ratio.
ARCHIVE "-" reads the archive from standard input.)",
       {{"--json", "", false, "", "print the listing as JSON"},
        {"--quiet", "-q", false, "", "print the names only, one a line"},
        {"--verbose", "-v", false, "",
         "add each entry's data offset, and the archive's id and end"}},
       presetup::kit::RunList},
      {"test",
       "test ARCHIVE|INSTALLER [OPTIONS]",
       "check every entry of an archive",
       R"(Expands every entry in memory and checks its checksum and name; writes nothing.
Prints "OK" or "FAILED" and the name for each entry, then a count.
ARCHIVE "-" reads the archive from standard input.)",
       {kKey, kQuiet, {"--verbose", "-v", false, "", "add each entry's method and sizes"}},
       presetup::kit::RunTest},
      {"extract",
       "extract ARCHIVE|INSTALLER [OPTIONS] [NAME...]",
       "expand the entries of an archive",
       R"(Expands the entries (or only the NAMEs, compared ignoring case, either separator) into
DIR. Names that would leave DIR are refused. An existing file stops with an error unless --force
(replace it) or --keep-old (leave it, say so, and go on) is given. An installer's archives go
into DIR/vek.dat/ and DIR/zdata1.dsk/; a NAME may begin with its part there ("vek.dat/NAME").
ARCHIVE "-" reads the archive from standard input.)",
       {{"--directory", "-d", true, "DIR", "expand into DIR (default: .), made if missing"},
        kKey,
        {"--force", "-f", false, "", "replace existing files"},
        {"--keep-old", "", false, "", "leave existing files as they are and go on"},
        {"--to-stdout", "-O", false, "",
         "write the entries' data to standard output, nothing else"},
        {"--quiet", "-q", false, "", "print nothing but errors (no notes on kept files)"},
        {"--verbose", "-v", false, "", "print each file as it is written"}},
       presetup::kit::RunExtract},
      {"pack",
       "pack [--stub STUB | --flavour native|console] --texts TEXTS --setup ARCHIVE "
       "--data FILE -o INSTALLER",
       "append the payload to a copy of the stub",
       R"(Appends the payload (ten texts, two archives) to a copy of the stub. TEXTS is a UTF-8
key=value file (see examples/texts); the sizes are filled in. Without --stub the installed stub
is used: the native one (a window where a display is reachable) unless --flavour console asks
for the console one. Refused: a stub that is not a presetup stub or already carries a payload,
and a setup archive that is damaged or holds neither vek_s32.exe nor vek_s16.exe at its top
level (--any-setup packs such a setup archive anyway).)",
       {{"--stub", "", true, "STUB", "the stub program to copy"},
        {"--flavour", "", true, "native|console", "which installed stub to copy"},
        {"--texts", "", true, "TEXTS", "the texts file"},
        {"--setup", "", true, "ARCHIVE", "the setup archive"},
        {"--data", "", true, "FILE", "the data file (archives back to back)"},
        {"--output", "-o", true, "INSTALLER", "the installer to write"},
        {"--force", "-f", false, "", "overwrite an existing INSTALLER"},
        {"--any-setup", "", false, "",
         "pack a setup archive without vek_s32.exe or vek_s16.exe, or a damaged one"},
        kQuiet,
        {"--verbose", "-v", false, "", "also name the stub used"}},
       presetup::kit::RunPack},
      {"inspect",
       "inspect INSTALLER [OPTIONS]",
       "show how an installer is laid out",
       R"(Shows the trailer, the payload offset, the ten texts, the archives and the names of
their entries.)",
       {{"--json", "", false, "", "print the same as JSON"},
        {"--quiet", "-q", false, "", "print nothing: the exit status says whether it is sound"},
        {"--verbose", "-v", false, "", "the same as without it (everything is shown)"}},
       presetup::kit::RunInspect},
      {"unpack",
       "unpack INSTALLER -d DIR [OPTIONS]",
       "write an installer's parts to a folder",
       R"(Writes stub, texts, vek.dat and zdata1.dsk back to DIR; packing them again gives the same
installer byte for byte.)",
       {{"--directory", "-d", true, "DIR", "the folder to write to, made if missing"},
        kForce,
        kQuiet,
        {"--verbose", "-v", false, "", "print each file with its size"}},
       presetup::kit::RunUnpack},
  };
  // A reference to the static table, so pointers into it, such as chosen in Run, stay valid.
  return commands;
}

// The top-level help footer, followed at Run by the host's output note and the exit codes.
constexpr const char* kFooter =
    R"(A file that holds several archives back to back is listed, tested and extracted whole.
An installer is read as its setup archive (vek.dat) and its data blob (zdata1.dsk), each
entry marked with its part; a data blob that is no archive is said to be one, not an error.
The key may also come from the environment setting PRESETUP_KEY, which keeps it out of
process listings; --key wins over it.
)";

// How names reach the screen and files, which differs by host.
constexpr const char* kPosixOutput = "Output is UTF-8.\n";
constexpr const char* kWindowsOutput =
    "Output: a console window is written in its own characters (UTF-16), so every name shows as\n"
    "it is; output redirected to a file or a pipe is UTF-8.\n";

constexpr const char* kExitCodes = R"(
Exit codes: 0 success, 1 bad data (checksum, header, key, damaged or unsafe archive),
2 usage error, 3 I/O error (a file cannot be opened, created, read or written).
Run 'presetup-kit COMMAND --help' for a command's options.
)";

// CLI11's help with our usage lines; the arguments are described there, not listed again.
class TKitFormatter : public CLI::Formatter {
 public:
  // Subcommands whose name is in the table get that command's Usage. The top-level app keeps the
  // generic line. The summary "write an archive of the files" becomes "Write an archive of the
  // files.".
  std::string make_usage(const CLI::App* app, std::string) const override {
    std::string usage = "COMMAND [OPTIONS] ARGS...";
    for (const TCommand& command : Commands())
      if (app->get_parent() && app->get_name() == command.Name) usage = command.Usage;
    // The summary as a sentence.
    std::string summary = app->get_description();
    // The emptiness check guards summary[0]. A summary that already ends in '.' is left as it is.
    if (!summary.empty() && summary.back() != '.') {
      summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
      summary += '.';
    }
    return "Usage: presetup-kit " + usage + "\n\n" + summary + "\n";
  }
  // Empty, because make_usage already printed the description as the summary sentence.
  std::string make_description(const CLI::App*) const override { return ""; }
  // The value's name only: the help text says what goes with what.
  std::string make_option_opts(const CLI::Option* option) const override {
    // An option shows as "--key N". Flags have no type name and show bare.
    return option->get_type_name().empty() ? "" : " " + option->get_type_name();
  }
  // Arguments are described in the usage line and details, so CLI11's positional list is
  // suppressed.
  std::string make_positionals(const CLI::App*) const override { return ""; }
};

// The edit distance of two names, for "did you mean".
size_t Distance(const std::string& a, const std::string& b) {
  // Levenshtein distance kept in one row plus the saved diagonal. "lst" against "list" gives 1
  // (one insertion).
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// " (did you mean 'x'?)" for the nearest candidate, when one is near enough to be a typo.
std::string Suggestion(const std::string& given, const std::vector<std::string>& candidates) {
  std::string best;
  // Only candidates at distance 0, 1 or 2 qualify. The strict < keeps the first of equally near
  // ones.
  size_t bestDistance = 3;  // at most two edits away
  for (const std::string& candidate : candidates) {
    size_t d = Distance(given, candidate);
    if (d < bestDistance) {
      bestDistance = d;
      best = candidate;
    }
  }
  return best.empty() ? "" : " (did you mean '" + best + "'?)";
}

// "-k,--key" for CLI11, or just the long name when there is no short one.
std::string OptionNames(const TOptionDef& option) {
  return option.Short.empty() ? option.Long : option.Short + "," + option.Long;
}

// One line for a parse error CLI11 raised.
std::string ParseErrorText(const CLI::ParseError& e) {
  // For a missing value, the text before the first ": " is taken as the option's name.
  std::string text = e.what();
  if (const char* prefix = std::strstr(text.c_str(), ": ");
      dynamic_cast<const CLI::ArgumentMismatch*>(&e) && prefix)
    return "option '" + text.substr(0, static_cast<size_t>(prefix - text.c_str())) +
           "' needs a value";
  // Lowercased so it reads after "presetup-kit: " like the kit's own messages.
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// CLI11's help, version and error texts, through the console layer as every other line.
int ExitWith(const CLI::App& app, const CLI::Error& e) {
  std::ostringstream out, err;
  // app.exit writes help or version text into the string streams and returns the exit code. The
  // text is then written out through WriteText.
  const int code = app.exit(e, out, err);
  WriteText(stdout, out.str());
  WriteText(stderr, err.str());
  return code;
}

// The arguments after the program's name, UTF-8.
int Run(std::vector<std::string> args) {
  CLI::App app("Creates, lists, tests and extracts archives; packs and inspects installers.",
               "presetup-kit");
  auto formatter = std::make_shared<TKitFormatter>();
  // Width of the column for option and command names in help.
  formatter->column_width(28);
  formatter->label("Subcommands", "Commands");
  app.formatter(formatter);
  // The output note matches the host, before the exit codes.
  app.footer(std::string(kFooter) + (kWindowsHost ? kWindowsOutput : kPosixOutput) + kExitCodes);
  app.set_help_flag("-h,--help", "show this help and exit");
  app.set_version_flag("--version", std::string("presetup-kit " PRESETUP_VERSION),
                       "show the version and exit");
  // Exactly one subcommand must be given.
  app.require_subcommand(1);
  // No arguments prints the full help on stderr and exits with the usage code.
  if (args.empty()) {
    WriteText(stderr, app.help());
    return kExitUsage;
  }
  // Only a leading "help" is turned into --help.
  if (args[0] == "help") args[0] = "--help";

  // An unknown command, with the nearest one.
  std::vector<std::string> names;
  for (const TCommand& command : Commands()) names.push_back(command.Name);
  // Any leading dash word other than help or version is refused: options come after the command.
  if (args[0] != "-h" && args[0] != "--help" && args[0] != "--version" && !args[0].empty() &&
      args[0][0] == '-')
    return Report("", UsageError("unknown option '" + args[0] + "' (a command comes first)"));
  // A non-option first word must name a command. "lst" is refused with "(did you mean 'list'?)".
  if (args[0].empty() || args[0][0] != '-') {
    if (std::find(names.begin(), names.end(), args[0]) == names.end())
      return Report("",
                    UsageError("unknown command '" + args[0] + "'" + Suggestion(args[0], names)));
    // Set before parsing, so that parse errors reported below end with this command's help hint.
    SetCommandName(args[0]);
  }

  // Each option's value lands in values[command + long name]; CLI11 counts the flags.
  std::map<std::string, std::string> values;
  // Positional arguments per command, filled by CLI11's "args" option.
  std::map<std::string, std::vector<std::string>> positionals;
  const TCommand* chosen = nullptr;
  for (const TCommand& command : Commands()) {
    // Summary shows in the command list, and Details becomes the subcommand's help footer.
    CLI::App* sub = app.add_subcommand(command.Name, command.Summary);
    sub->footer(std::string(command.Details) + "\n");
    // Unknown options are left in remaining() instead of failing, so the loop after parsing can
    // report them with a suggestion.
    sub->allow_extras();
    // -h is --dereference where files are gathered (create, add), as in other archivers;
    // --help works everywhere.
    const bool hIsDereference = std::any_of(command.Options.begin(), command.Options.end(),
                                            [](const TOptionDef& o) { return o.Short == "-h"; });
    // create and add use -h for --dereference, so only --help shows help there.
    sub->set_help_flag(hIsDereference ? "--help" : "-h,--help", "show this help and exit");
    for (const TOptionDef& option : command.Options) {
      // Each value is stored under command name plus long name, such as "create--key", so commands
      // sharing an option keep separate strings. std::map references stay valid as later keys are
      // inserted. TakeLast keeps the last of repeated values.
      if (option.TakesValue)
        sub->add_option(OptionNames(option), values[command.Name + option.Long], option.Help)
            ->type_name(option.ValueName)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
      else
        sub->add_flag(OptionNames(option), option.Help);
    }
    sub->add_option("args", positionals[command.Name]);
    // Records the command CLI11 actually parsed. The captured reference points into the static
    // table.
    sub->callback([&chosen, &command] { chosen = &command; });
  }
  // Giving both --keep-old and --force to extract becomes a CLI11 parse error.
  if (CLI::App* extract = app.get_subcommand("extract"))
    extract->get_option("--keep-old")->excludes(extract->get_option("--force"));

  // "--" ends the options: what follows is handed on as arguments, untouched.
  std::vector<std::string> afterOptions;
  // Only the first "--" counts. It and everything after it are removed before parsing, and
  // everything after it is appended unparsed as positional arguments.
  if (auto mark = std::find(args.begin(), args.end(), "--"); mark != args.end()) {
    afterOptions.assign(mark + 1, args.end());
    args.erase(mark, args.end());
  }
  try {
    // CLI11's vector form of parse takes the arguments in reverse order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    app.parse(reversed);
  } catch (const CLI::CallForHelp& e) {
    return ExitWith(app, e);
  } catch (const CLI::CallForVersion& e) {
    return ExitWith(app, e);
  } catch (const CLI::ParseError& e) {
    return Report("", UsageError(ParseErrorText(e)));
  }
  // Guards the dereferences of chosen below.
  if (!chosen) return Report("", UsageError("no command given"));

  CLI::App* sub = app.get_subcommand(chosen->Name);
  // Unknown options: CLI11 leaves them over (allow_extras); the first one is the error.
  // A long one may be a typo of a known one.
  for (const std::string& extra : sub->remaining()) {
    // Only the first leftover is reported, since the loop returns. "--forse=1" is cut at '=' and
    // suggests '--force'.
    std::vector<std::string> known = {"--help"};
    for (const TOptionDef& option : chosen->Options) known.push_back(option.Long);
    const std::string name = extra.substr(0, extra.find('='));
    return Report("", UsageError("unknown option '" + extra + "'" +
                                 (name.rfind("--", 0) == 0 ? Suggestion(name, known) : "")));
  }

  // Only options actually given are set. Flags get "", so Has is true for them.
  TOptions options;
  for (const TOptionDef& option : chosen->Options) {
    const CLI::Option* given = sub->get_option(option.Long);
    if (given->count() == 0) continue;
    options.Set(option.Long, option.TakesValue ? values[chosen->Name + option.Long] : "");
  }
  // Parsed positionals come first, then the words after "--", in order.
  for (const std::string& arg : positionals[chosen->Name]) options.AddPositional(arg);
  for (const std::string& arg : afterOptions) options.AddPositional(arg);
  // From here, failures go through RunCommand and Report under the command's where.
  return RunCommand(chosen->Run, options);
}

}  // namespace

#ifdef _WIN32
// The arguments as the system keeps them, UTF-16, so that any name a user types arrives whole
// (main's would be in the ANSI code page, "?" for what it cannot hold).
int wmain(int argc, wchar_t** argv) {
  // Registered first, before any command can create a file that would need removing.
  presetup::RemovePendingFilesOnSignals();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    std::string arg;
    // A wide argument that cannot become UTF-8 is refused, counting from 1 after the program's
    // name.
    if (!presetup::Utf8FromWide(argv[i], arg))
      return Report("", UsageError("argument " + std::to_string(i) +
                                   " holds an unpaired surrogate, which no name can hold"));
    args.push_back(arg);
  }
  return Run(args);
}
#else
int main(int argc, char** argv) {
  // Interrupted, the kit leaves no half-written file behind.
  presetup::RemovePendingFilesOnSignals();
  // argv[0] is skipped; Run sees only the arguments.
  return Run(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
