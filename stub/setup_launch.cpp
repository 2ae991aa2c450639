// The launch of the setup program that the archive delivered, the wait for its end and the
// clean-up of the temporary files.
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"
#include "stub/exit_status.h"
#include "stub/form1.h"
#include "stub/presetup_texts.h"

namespace presetup {
namespace {

constexpr int kSecondsPerDay = 86400;

int SecondOfDay(const TTimeOfDay& t) {
  return t.Hours * 3600 + t.Minutes * 60 + t.Seconds;
}

}  // namespace

void TForm1::LaunchSetup() {
  PauseSeconds(2);
  Application.Screen.SetCursor(TCursor::crDefault);
  if (Application.Terminated()) {
    // Closed while the files were prepared: the setup program must not start only to have its
    // files deleted from under it. They go as after a failed launch.
    DeleteTempFiles();
    return;
  }
  SetupProgramPath = kSetupProgram16;
  if (system_.HostExportsGetVersionEx()) {
    if (FileExists(kSetupProgram32)) SetupProgramPath = kSetupProgram32;
  } else if (!FileExists(kSetupProgram16)) {
    Application.MessageBox(Payload.PayloadStrings[kWin16WarningSlot], kCaptionSetup, MB_OK);
    SetupProgramPath = kSetupProgram32;
  }
  // Held until the program has ended, so that nobody can swap it between the check and the
  // start; one that fails the check is refused as access denied.
  THeldFile heldProgram;
  uint16_t result =
      HoldSetupProgram(heldProgram) ? RunAndWait(SetupProgramPath, SW_SHOW) : kExecAccessDenied;
  heldProgram.Close();
  if (result < kFirstInstance) {
    NoteFailure(kExitLaunchFailed);
    // The error code stays in the message even behind a prefix of the full 255 bytes. Where the
    // 16-bit codes have none for what happened (a declined elevation, a start blocked by policy),
    // the system's own code tells it.
    const uint32_t systemError = system_.LastExecSystemError();
    Application.MessageBox(Payload.PayloadStrings[kLaunchErrorSlot] +
                               std::to_string(systemError ? systemError : result),
                           kCaptionSetup, MB_OK | MB_ICONEXCLAMATION);
  }
  DeleteTempFiles();
  Application.Terminate();
}

void TForm1::PauseSeconds(int16_t Seconds) {
  const int start = SecondOfDay(system_.TimeOfDay());
  for (;;) {
    Application.ProcessMessages();
    // Seconds elapsed, counted across midnight, where the second of the day starts again at 0.
    int elapsed = SecondOfDay(system_.TimeOfDay()) - start;
    if (elapsed < 0) elapsed += kSecondsPerDay;
    if (elapsed > Seconds) return;
    Application.WaitForInput(kPollIntervalMs);
  }
}

uint16_t TForm1::RunAndWait(const std::string& CommandLine, uint16_t ShowMode) {
  char buffer[256];
  const size_t length = CommandLine.size() < sizeof buffer ? CommandLine.size() : sizeof buffer - 1;
  std::memcpy(buffer, CommandLine.data(), length);
  buffer[length] = '\0';
  const uint16_t instance = system_.WinExec(buffer, ShowMode);
  if (instance < kFirstInstance) return instance;
  // A console setup program shares the stub's terminal: it gets it back while it runs.
  Application.WindowSystem().ExternalProgramRunning(true);
  for (;;) {
    Application.ProcessMessages();
    if (Application.Terminated()) break;
    if (system_.GetModuleUsage(instance) == 0) {
      setupEnded_ = system_.GetExitStatus(instance, setupStatus_);
      break;
    }
    // Woken by the program's end or by input, where the host can wait on both at once.
    if (!system_.WaitForProgramOrInput(instance, kProgramWaitMs))
      Application.WaitForInput(kPollIntervalMs);
  }
  Application.WindowSystem().ExternalProgramRunning(false);
  return kFirstInstance;
}

const std::vector<std::string>& TempFileList() {
  static const std::vector<std::string> files = [] {
    const std::string dir = std::string(kTempDir) + "\\";
    std::vector<std::string> list = {kDataArchiveFile, dir + "vek_u16.ex_", dir + "vek_u32.ex_",
                                     dir + "veklst.dat"};
    for (int i = 0; i <= 12; ++i) list.push_back(dir + "vek" + std::to_string(i) + ".bmp");
    for (const char* name : {"vek.mid", "vek.wav", "vek.avi", "vek.txt", "vek.reg", "setup.inf"})
      list.push_back(dir + name);
    list.push_back(kSetupProgram16);
    list.push_back(kSetupProgram32);
    list.push_back(dir + "vek_uxx.ex_");
    list.push_back(dir + "vek_x32.ex_");
    return list;
  }();
  return files;
}

void DeleteTempFiles() {
  ChDir(kDriveRoot);
  for (const std::string& file : TempFileList()) DeleteFile(file);
}

}  // namespace presetup
