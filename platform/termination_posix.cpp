#include <atomic>
#include <csignal>
#include <initializer_list>

#include "platform/termination.h"

namespace presetup {
namespace {

volatile std::sig_atomic_t gRequested = 0;
std::atomic<void (*)()> gCleanUp{nullptr};

void NoteRequest(int) {
  gRequested = 1;
}

}  // namespace

void CatchTerminationRequests() {
  struct sigaction action {};
  action.sa_handler = NoteRequest;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking wait returns with EINTR and the program looks at the request.
  action.sa_flags = 0;
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal the caller chose to ignore stays ignored: `nohup installer` survives a hang-up,
    // and a job a script started in the background is no target for the script's Ctrl-C.
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

bool TerminationRequested() {
  return gRequested != 0;
}

// A hang-up is a request the program answers in its own time; only a window system that learns
// of the session's end calls SessionEnding.
void SetSessionEndCleanUp(void (*cleanUp)()) {
  gCleanUp.store(cleanUp);
}

void SessionEnding() {
  gRequested = 1;
  if (void (*cleanUp)() = gCleanUp.exchange(nullptr)) cleanUp();
}

}  // namespace presetup
