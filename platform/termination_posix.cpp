#include <csignal>
#include <initializer_list>

#include "platform/termination.h"

namespace presetup {
namespace {

volatile std::sig_atomic_t gRequested = 0;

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

}  // namespace presetup
