#include "platform/ui/unattended_window_system.h"

#include "platform/clock.h"
#include "platform/codepage.h"

namespace presetup {

int TUnattendedWindowSystem::MessageBox(const std::string& text, const std::string& caption,
                                        unsigned /*style*/) {
  std::fprintf(messages_, "%s: %s\n", EscapeForDisplay(caption).c_str(),
               EscapeForDisplay(text).c_str());
  std::fflush(messages_);
  return IDOK;
}

bool TUnattendedWindowSystem::PeekInput(TInput& input) {
  if (pressPending_) {
    pressPending_ = false;
    input = {TInputKind::Key, 0, kKeyEnter};
    return true;
  }
  if (closePending_) {
    closePending_ = false;
    input = {TInputKind::Close, 0, 0};
    return true;
  }
  return false;
}

void TUnattendedWindowSystem::WaitInput(int timeoutMs) {
  if (pressPending_ || closePending_) return;
  if (timeoutMs < 0) {
    closePending_ = true;
    return;
  }
  Pause(timeoutMs);
}

}  // namespace presetup
