#include <windows.h>

#include <atomic>
#include <csignal>

#include "platform/termination.h"

namespace presetup {
namespace {

std::atomic<bool> gRequested{false};
std::atomic<void (*)()> gCleanUp{nullptr};
// The thread that waits for input: woken by an empty message when a request arrives.
std::atomic<DWORD> gMainThread{0};

void Note() {
  gRequested.store(true);
  if (const DWORD thread = gMainThread.load()) PostThreadMessageW(thread, WM_NULL, 0, 0);
}

// Runs on a thread of its own; the program notices the request at its next wait. After a close,
// logoff or shutdown event the system ends the program as soon as this returns, so the clean-up
// runs here.
BOOL WINAPI NoteRequest(DWORD event) {
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    SessionEnding();
    return TRUE;
  }
  Note();
  return TRUE;
}

// The run-time library's SIGTERM (raised within the process) is a request as well; the library
// resets the handler before each call.
void NoteSignal(int signal) {
  Note();
  std::signal(signal, NoteSignal);
}

}  // namespace

void CatchTerminationRequests() {
  gMainThread.store(GetCurrentThreadId());
  SetConsoleCtrlHandler(NoteRequest, TRUE);
  std::signal(SIGTERM, NoteSignal);
}

bool TerminationRequested() {
  return gRequested.load();
}

void SetSessionEndCleanUp(void (*cleanUp)()) {
  gCleanUp.store(cleanUp);
}

void SessionEnding() {
  Note();
  if (void (*cleanUp)() = gCleanUp.exchange(nullptr)) cleanUp();
}

}  // namespace presetup
