#include "platform/pending_files.h"

#include <atomic>
#include <cstring>

namespace presetup {
namespace {

// A handler may only touch what is async-signal-safe: fixed slots of plain bytes, claimed and
// released through atomic flags (Claimed for the slot, Armed once the path is in it).
constexpr size_t kPathCapacity = 4096;
struct TPendingSlot {
  std::atomic<bool> Claimed{false};
  std::atomic<bool> Armed{false};
  char Path[kPathCapacity];
};
constexpr int kSlots = 8;
TPendingSlot gSlots[kSlots];

}  // namespace

int RememberPendingFile(const std::string& hostPath) {
  if (hostPath.size() >= kPathCapacity) return -1;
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

void ForEachPendingFile(void (*remove)(const char* hostPath)) {
  for (TPendingSlot& slot : gSlots)
    if (slot.Armed.load()) remove(slot.Path);
}

}  // namespace presetup
