#include <windows.h>

#include <atomic>

#include "platform/termination.h"

namespace presetup {
namespace {

std::atomic<bool> gRequested{false};

// Runs on a thread of its own; the program notices the request at its next wait.
BOOL WINAPI NoteRequest(DWORD) {
  gRequested.store(true);
  return TRUE;
}

}  // namespace

void CatchTerminationRequests() {
  SetConsoleCtrlHandler(NoteRequest, TRUE);
}

bool TerminationRequested() {
  return gRequested.load();
}

}  // namespace presetup
