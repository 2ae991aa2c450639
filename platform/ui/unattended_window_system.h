// The dialog with nobody in front of it, for scripts and unattended deployments: nothing is
// drawn, the default button is pressed as soon as the window is shown, and every message box is
// written to the message output as one line and answered with its default button. When the
// program waits for input with nothing left to come, the window is closed, so that a run can
// never wait for a person.
#pragma once

#include <cstdio>
#include <deque>

#include "platform/ui/window_system.h"

namespace presetup {

class TUnattendedWindowSystem : public TWindowSystem {
 public:
  explicit TUnattendedWindowSystem(std::FILE* messages) : messages_(messages) {}

  void CreateWindow(const TWindowLayout&) override {}
  void ShowWindow() override { pending_.push_back({TInputKind::Key, 0, kKeyEnter}); }
  void DestroyWindow() override {}
  void SetText(int, const std::string&) override {}
  void SetEnabled(int, bool) override {}
  void DrawRectangle(const TRect&, TColor, TColor) override {}
  void SetCursor(TCursor) override {}
  // "caption: text" on the message output; the answer is OK.
  int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
  bool PeekInput(TInput& input) override;
  void WaitInput(int timeoutMs) override;

 private:
  std::FILE* messages_;
  std::deque<TInput> pending_;
};

}  // namespace presetup
