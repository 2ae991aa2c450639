#include "stub/presetup.h"

#include <cstdio>

#include "stub/command_line.h"
#include "stub/exit_status.h"
#include "stub/form1.h"
#include "stub/payload_commands.h"
#include "stub/presetup_texts.h"
#include "platform/dos_path.h"
#include "platform/host.h"
#include "platform/instance_lock.h"
#include "platform/termination.h"
#include "platform/ui/unattended_window_system.h"

namespace presetup {

namespace {

// The name the program was started by, without its directory: the start of its messages.
std::string ProgramName(const std::string& invokedAs) {
  const size_t slash = invokedAs.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? invokedAs : invokedAs.substr(slash + 1);
  return name.empty() ? "presetup" : name;
}

}  // namespace

int RunStub(const std::vector<std::string>& args, const std::string& invokedAs) {
  const std::string program = ProgramName(invokedAs);
  const TStubCommandLine line = ParseCommandLine(args, kWindowsHost);
  if (!line.Error.empty()) {
    std::fprintf(stderr, "%s: %s\n%s\n", program.c_str(), line.Error.c_str(),
                 UsageLine(program, kWindowsHost).c_str());
    return kExitUsage;
  }
  TSystemServices system;
  const TPayloadCommand command{system.ModuleFileName(), program, stdout, stderr};
  switch (line.Action) {
    case TStubAction::Help:
      std::fputs(HelpText(program, kWindowsHost).c_str(), stdout);
      return kExitSuccess;
    case TStubAction::Version:
      std::printf("%s (presetup %s)\n", program.c_str(), PRESETUP_VERSION);
      return kExitSuccess;
    case TStubAction::List:
      return ListPayload(command);
    case TStubAction::Check:
      return CheckPayload(command);
    case TStubAction::Extract:
      return ExtractPayload(command, line.Directory, line.Force);
    case TStubAction::Run:
      break;
  }
  // Ctrl-C, a kill or a hang-up close the dialog, so that the clean-up still runs.
  CatchTerminationRequests();
  std::unique_ptr<TWindowSystem> windowSystem;
  if (line.Unattended) {
    windowSystem = std::make_unique<TUnattendedWindowSystem>(stderr);
  } else {
    std::string error;
    windowSystem = ChooseWindowSystem(error);
    if (!windowSystem) {
      std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
      return kExitUsage;
    }
  }
  return RunPreSetup(*windowSystem, system, line.AcceptSharedTemp);
}

int RunPreSetup(TWindowSystem& windowSystem, TSystemServices& system, bool acceptSharedTemp) {
  TApplication Application(windowSystem);
  Application.Title = kApplicationTitle;
  // Installers share C:\temp: one at a time works there. Without a usable drive C there is
  // nothing to share, and the run fails where it would write.
  TInstanceLock lock;
  std::string root;
  if (DriveRoot('C', root) && lock.TryAcquire(root) == TInstanceLock::TResult::HeldElsewhere) {
    Application.MessageBox(kTextAnotherInstaller, kCaptionSetup, MB_OK | MB_ICONEXCLAMATION);
    return kExitAnotherInstaller;
  }
  TForm1 Form1(Application, system);
  Form1.AcceptSharedTemp = acceptSharedTemp;
  Application.CreateForm(Form1);
  Application.Run();
  return Form1.ExitStatus();
}

}  // namespace presetup
