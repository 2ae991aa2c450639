#include <windows.h>

#include <atomic>
#include <csignal>

#include "platform/termination.h"

namespace presetup {
namespace {

std::atomic<bool> gRequested{false};

// Runs on a thread of its own; the program notices the request at its next wait.
BOOL WINAPI NoteRequest(DWORD) {
  gRequested.store(true);
  return TRUE;
}

// The run-time library's SIGTERM (raised within the process) is a request as well; the library
// resets the handler before each call.
void NoteSignal(int signal) {
  gRequested.store(true);
  std::signal(signal, NoteSignal);
}

}  // namespace

void CatchTerminationRequests() {
  SetConsoleCtrlHandler(NoteRequest, TRUE);
  std::signal(SIGTERM, NoteSignal);
}

bool TerminationRequested() {
  return gRequested.load();
}

}  // namespace presetup
