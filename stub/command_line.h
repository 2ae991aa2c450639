// The command line of the PreSetup program. Without arguments it shows its dialog as it always
// did; the options are for scripts and administrators.
#pragma once

#include <string>
#include <vector>

namespace presetup {

enum class TStubAction { Run, Help, Version, List, Check, Extract };

struct TStubCommandLine {
  TStubAction Action = TStubAction::Run;
  bool Unattended = false;        // Run without a person: OK at once, messages on stderr
  bool Force = false;             // Extract over existing files
  bool AcceptSharedTemp = false;  // Run with administrator rights in a C:\temp others may write in
  std::string Directory;          // Extract into it
  std::string Error;  // a usage error, naming the argument; empty when the line is right
};

// Parses the arguments after the program name. windowsHost also accepts "/S", the unattended
// switch installer users type there by habit.
TStubCommandLine ParseCommandLine(const std::vector<std::string>& args, bool windowsHost);

// The one-line synopsis and the whole help text, for the program named program.
std::string UsageLine(const std::string& program, bool windowsHost);
std::string HelpText(const std::string& program, bool windowsHost);

}  // namespace presetup
