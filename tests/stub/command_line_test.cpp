// The stub's command line, including what only a Windows build accepts.
#include "stub/command_line.h"

#include <gtest/gtest.h>

namespace presetup {
namespace {

// Each case parses one argument list, with the Windows flag as given. Only a case whose error text
// is empty has its action, flags and directory checked; a line with an error is judged by the
// error alone.
TEST(StubCommandLine, OptionsAndTheirErrors) {
  // The table sets out the parser's rules. A slash option is an unexpected argument off Windows
  // and is case-sensitive on it. Repeating an action is allowed, but two different actions are
  // not. --extract takes its directory either as the next argument or after '=', and an empty
  // directory is an error.
  const struct {
    std::vector<std::string> args;
    bool windows;
    TStubAction action;
    bool unattended, force;
    const char* directory;
    const char* error;  // a part of the error, "" when the line is right
  } cases[] = {
      {{}, false, TStubAction::Run, false, false, "", ""},
      {{"--unattended"}, false, TStubAction::Run, true, false, "", ""},
      {{"/S"}, true, TStubAction::Run, true, false, "", ""},
      {{"/S"}, false, TStubAction::Run, false, false, "", "unexpected argument '/S'"},
      {{"/s"}, true, TStubAction::Run, false, false, "", "unknown option '/s'"},
      {{"--extract", "out dir", "--force"},
       false,
       TStubAction::Extract,
       false,
       true,
       "out dir",
       ""},
      {{"--force", "--extract=d"}, false, TStubAction::Extract, false, true, "d", ""},
      {{"--extract="}, false, TStubAction::Extract, false, false, "", "needs a directory"},
      {{"--check", "--check"}, false, TStubAction::Check, false, false, "", ""},
      {{"--check", "--list"}, false, TStubAction::Check, false, false, "", "cannot be combined"},
      {{"--list", "--unattended"}, false, TStubAction::List, true, false, "", "no other action"},
      {{"--version=2"}, false, TStubAction::Version, false, false, "", "takes no value"},
      {{"-x"}, false, TStubAction::Run, false, false, "", "unknown option '-x'"},
      {{"/?"}, true, TStubAction::Help, false, false, "", ""},
      {{"/?", "--list"}, true, TStubAction::Help, false, false, "", "cannot be combined"},
      {{"/?"}, false, TStubAction::Run, false, false, "", "unexpected argument '/?'"},
  };
  for (const auto& c : cases) {
    // The cases carry no labels of their own, so a failure is named by its first argument; an
    // empty list shows as (none).
    const std::string shown = c.args.empty() ? "(none)" : c.args[0];
    TStubCommandLine line = ParseCommandLine(c.args, c.windows);
    if (*c.error) {
      // The expected error is matched as a substring, so the parser's message may carry more text
      // around it.
      EXPECT_NE(line.Error.find(c.error), std::string::npos) << shown << ": " << line.Error;
      continue;
    }
    EXPECT_EQ(line.Error, "") << shown;
    EXPECT_EQ(line.Action, c.action) << shown;
    EXPECT_EQ(line.Unattended, c.unattended) << shown;
    EXPECT_EQ(line.Force, c.force) << shown;
    EXPECT_EQ(line.Directory, c.directory) << shown;
  }
}

// Slash options appear only in the Windows texts: /S as the alias of --unattended and /? as the
// alias of --help. The other build's usage and help name neither.
TEST(StubCommandLine, TheWindowsUsageNamesSlashS) {
  EXPECT_NE(UsageLine("setup.exe", true).find("/S"), std::string::npos);
  EXPECT_EQ(UsageLine("setup", false).find("/S"), std::string::npos);
  EXPECT_NE(HelpText("setup.exe", true).find("--unattended, /S"), std::string::npos);
  EXPECT_NE(HelpText("setup.exe", true).find("--help, /?"), std::string::npos);
  EXPECT_EQ(HelpText("setup", false).find("/?"), std::string::npos);
  // Where the text goes and how to wait for the end, on Windows only.
  EXPECT_NE(HelpText("setup.exe", true).find("start /wait"), std::string::npos);
  EXPECT_NE(HelpText("setup.exe", true).find("UTF-16"), std::string::npos);
  EXPECT_EQ(HelpText("setup", false).find("start /wait"), std::string::npos);
  // Every exit status is in the help, the last one included.
  EXPECT_NE(HelpText("setup", false).find("8  the dialog's window could not be created"),
            std::string::npos);
}

}  // namespace
}  // namespace presetup
