#include "stub/presetup.h"

#include <cstdio>

#include "platform/console_output.h"
#include "platform/dos_path.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/instance_lock.h"
#include "platform/pending_files.h"
#include "platform/termination.h"
#include "platform/ui/unattended_window_system.h"
#include "stub/command_line.h"
#include "stub/exit_status.h"
#include "stub/form1.h"
#include "stub/payload_commands.h"
#include "stub/presetup_texts.h"

namespace presetup {

namespace {

// The name the program was started by, without its directory: the start of its messages.
std::string ProgramName(const std::string& invokedAs) {
  const size_t slash = invokedAs.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? invokedAs : invokedAs.substr(slash + 1);
  return name.empty() ? "presetup" : name;
}

// At logoff or shutdown the system ends the program soon after telling it, wherever its work
// stands: the files it wrote into C:\temp go at once, the one being expanded included.
void CleanUpAtSessionEnd() {
  ForEachPendingFile([](const char* hostPath) { DeleteFile(hostPath, TPathForm::Host); });
  DeleteTempFiles();
  DeleteFile(kSetupArchiveFile);
}

// Holds the clean-up for the session's end while this installer owns C:\temp.
class TSessionEndCleanUp {
 public:
  TSessionEndCleanUp() { SetSessionEndCleanUp(CleanUpAtSessionEnd); }
  ~TSessionEndCleanUp() { SetSessionEndCleanUp(nullptr); }
  TSessionEndCleanUp(const TSessionEndCleanUp&) = delete;
  TSessionEndCleanUp& operator=(const TSessionEndCleanUp&) = delete;
};

}  // namespace

int RunStub(const std::vector<std::string>& args, const std::string& invokedAs) {
  const std::string program = ProgramName(invokedAs);
  const TStubCommandLine line = ParseCommandLine(args, kWindowsHost);
  // Started from a command prompt, what it prints appears there. The dialog alone prints nothing
  // and stays apart, so that Ctrl-C typed at the prompt later does not cancel it.
  if (line.Action != TStubAction::Run || line.Unattended || !line.Error.empty())
    AttachParentConsole();
  if (!line.Error.empty()) {
    PrintText(stderr, "%s: %s\n%s\n", program.c_str(), line.Error.c_str(),
              UsageLine(program, kWindowsHost).c_str());
    return kExitUsage;
  }
  TSystemServices system;
  const TPayloadCommand command{system.ModuleFileName(), program, stdout, stderr};
  switch (line.Action) {
    case TStubAction::Help:
      WriteText(stdout, HelpText(program, kWindowsHost));
      return kExitSuccess;
    case TStubAction::Version:
      PrintText(stdout, "%s (presetup %s)\n", program.c_str(), PRESETUP_VERSION);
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
      PrintText(stderr, "%s: %s\n", program.c_str(), error.c_str());
      return kExitUsage;
    }
  }
  try {
    return RunPreSetup(*windowSystem, system, line.AcceptSharedTemp);
  } catch (const EWindowUnavailable& failure) {
    AttachParentConsole();
    PrintText(stderr, "%s: cannot show the dialog: %s; %s runs the installer without a window\n",
              program.c_str(), failure.Message.c_str(), kWindowsHost ? "/S" : "--unattended");
    return kExitNoWindow;
  }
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
  const TSessionEndCleanUp sessionEnd;
  TForm1 Form1(Application, system);
  Form1.AcceptSharedTemp = acceptSharedTemp;
  try {
    Application.CreateForm(Form1);
  } catch (const Exception& failure) {
    // The form's own start-up failures are shown in its window; what comes out here is the
    // window itself failing.
    throw EWindowUnavailable(failure.Message);
  }
  Application.Run();
  return Form1.ExitStatus();
}

}  // namespace presetup
