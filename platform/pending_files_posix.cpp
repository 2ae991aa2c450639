#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "platform/pending_files.h"

namespace presetup {
namespace {

// A handler may only touch what is async-signal-safe: fixed slots of plain bytes, claimed and
// released through atomic flags (Claimed for the slot, Armed once the path is in it).
struct TPendingSlot {
  std::atomic<bool> Claimed{false};
  std::atomic<bool> Armed{false};
  char Path[PATH_MAX];
};
constexpr int kSlots = 8;
TPendingSlot gSlots[kSlots];

void RemoveAndReraise(int signal) {
  for (TPendingSlot& slot : gSlots)
    if (slot.Armed.load()) unlink(slot.Path);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  raise(signal);
}

}  // namespace

int RememberPendingFile(const std::string& hostPath) {
  if (hostPath.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    bool expected = false;
    if (!gSlots[i].Claimed.compare_exchange_strong(expected, true)) continue;
    std::memcpy(gSlots[i].Path, hostPath.c_str(), hostPath.size() + 1);
    gSlots[i].Armed.store(true);
    return i;
  }
  return -1;
}

void ForgetPendingFile(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  gSlots[slot].Armed.store(false);
  gSlots[slot].Claimed.store(false);
}

void RemovePendingFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveAndReraise;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  // A file size limit then fails the write instead of ending the program, so the same clean-up
  // runs as after any failed write.
  signal(SIGXFSZ, SIG_IGN);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal the caller chose to ignore stays ignored.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace presetup
