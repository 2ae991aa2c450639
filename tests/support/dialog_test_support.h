// What the tests of the window backends share: the program's dialog and the collection of the
// input a backend delivers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/window_system.h"

namespace presetup::testing {

constexpr int kButton1 = 1, kLabel1 = 2, kButton2 = 3;

// The program's dialog, as its form lays it out.
inline TWindowLayout DialogLayout() {
  TWindowLayout layout;
  layout.Name = "Form1";
  layout.Caption = "PreSetup";
  layout.ClientWidth = 325;
  layout.ClientHeight = 107;
  layout.Controls = {{kButton1, "Button1", TControlKind::Button, 71, 71, 89, 27, "O&k", true, true},
                     {kLabel1, "Label1", TControlKind::Label, 24, 10, 278, 28, ""},
                     {kButton2, "Button2", TControlKind::Button, 167, 71, 89, 27, "Abbr"}};
  return layout;
}

// How long a test waits for a window to react.
inline std::chrono::steady_clock::time_point Deadline() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(20);
}

// Takes the input of a backend in the order it comes.
class TInputCollector {
 public:
  // sync, when given, runs before each turn (to have the display deliver what it holds).
  explicit TInputCollector(TWindowSystem& ws, std::function<void()> sync = {})
      : ws_(ws), sync_(std::move(sync)) {}

  // Lets the window take what is waiting for it (and paint); input that comes meanwhile is kept
  // for Next.
  void Settle() {
    TInput input;
    for (int i = 0; i < 5; ++i) {
      if (sync_) sync_();
      while (ws_.PeekInput(input)) taken_.push_back(input);
      ws_.WaitInput(20);
    }
  }

  // The next input; a failure naming what should have made it when none comes in time.
  TInput Next(const std::string& what) {
    TInput input;
    for (auto until = Deadline(); std::chrono::steady_clock::now() < until;) {
      if (!taken_.empty()) {
        input = taken_.front();
        taken_.erase(taken_.begin());
        return input;
      }
      if (ws_.PeekInput(input)) return input;
      ws_.WaitInput(50);
    }
    ADD_FAILURE() << "no input from " << what;
    return {};
  }

 private:
  TWindowSystem& ws_;
  std::function<void()> sync_;
  std::vector<TInput> taken_;
};

}  // namespace presetup::testing
