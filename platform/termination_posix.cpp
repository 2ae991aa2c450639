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
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool TerminationRequested() {
  return gRequested != 0;
}

}  // namespace presetup
