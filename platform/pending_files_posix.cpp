#include <signal.h>
#include <unistd.h>

#include "platform/pending_files.h"

namespace presetup {
namespace {

void RemoveAndReraise(int signal) {
  ForEachPendingFile([](const char* path) { unlink(path); });
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

}  // namespace

void RemovePendingFilesOnSignals() {
  // A file size limit then fails the write instead of ending the program, so the same clean-up
  // runs as after any failed write.
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = RemoveAndReraise;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal the caller chose to ignore stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace presetup
