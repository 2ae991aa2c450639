/*
 * Input is a queue: ShowWindow puts Enter on it, PeekInput takes from its front, and an endless
 * wait on an empty queue adds a Close.
 */
#include "platform/ui/unattended_window_system.h"

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/console_output.h"

namespace presetup {

int TUnattendedWindowSystem::MessageBox(const std::string& text, const std::string& caption,
                                        unsigned /*style*/) {
  PrintText(messages_, "%s: %s\n", EscapeForDisplay(caption).c_str(),
            EscapeForDisplay(text).c_str());
  std::fflush(messages_);
  // The style is ignored, so every box gets IDOK.
  return IDOK;
}

bool TUnattendedWindowSystem::PeekInput(TInput& input) {
  if (pending_.empty()) return false;
  input = pending_.front();
  pending_.pop_front();
  return true;
}

void TUnattendedWindowSystem::WaitInput(int timeoutMs) {
  if (!pending_.empty()) return;
  // Nobody will ever answer: the window is closed rather than waited on.
  if (timeoutMs < 0)
    pending_.push_back({TInputKind::Close, 0, 0});
  else
    Pause(timeoutMs);
}

}  // namespace presetup
