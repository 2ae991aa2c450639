// A window system for tests: it records every operation in order, as one line of text each, and
// plays a script of user input.
//
// Log lines:
//   CreateWindow Form1 "PreSetup"          ShowWindow Form1          DestroyWindow Form1
//   Form1.Caption := "..."                 Label1.Caption := "..."   Button1.Enabled := False
//   Rectangle(23, 45, 304, 60) pen clBlack brush clWhite
//   Screen.Cursor := crHourGlass
//   MessageBox("text", "caption", 0x30)
//   > Click Button1   > Key Enter   > Key C   > Close      (input as it is delivered)
// Texts are logged as they are, in Windows-1252. Test doubles may add lines of their own (Note).
//
// Each script step is delivered once the log holds, after the previous step's delivery, a line
// that begins with the step's trigger (at once when the trigger is empty). When the program
// waits for input with nothing left to deliver, the window is closed (as from its system menu),
// so that a test cannot hang; "(script ended)" or "(script stalled)" is logged then.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/window_system.h"

namespace presetup {

struct TScriptStep {
  enum TKind { Click, Key, Close };
  TKind Kind = Close;
  std::string Control;  // Click: the control's name
  char KeyCode = 0;     // Key
  std::string After;    // trigger: a log line beginning with this

  static TScriptStep ClickOn(std::string control, std::string after = "") {
    return {Click, std::move(control), 0, std::move(after)};
  }
  static TScriptStep Press(char key, std::string after = "") {
    return {Key, "", key, std::move(after)};
  }
  static TScriptStep CloseWindow(std::string after = "") {
    return {Close, "", 0, std::move(after)};
  }
};

class TScriptedWindowSystem : public TWindowSystem {
 public:
  explicit TScriptedWindowSystem(std::vector<TScriptStep> script = {});

  std::vector<std::string> Log;
  // Called with each line as it is logged; a test may raise from it to make that operation
  // fail (a failing window drawing, for instance).
  std::function<void(const std::string&)> OnLogged;
  // Called on every timed wait (a polling loop yielding), e.g. to move a fake clock on.
  std::function<void()> OnIdle;
  // Timed waits allowed before the program counts as stuck (an exception is raised then).
  size_t MaxIdle = 1000000;
  size_t IdleCount = 0;
  // Answer of every message box.
  int MessageBoxResult = IDOK;

  void Note(const std::string& line) { Record(line); }
  // The log from the first line beginning with `from` (the whole log when empty).
  std::vector<std::string> LogFrom(const std::string& from) const;

  void CreateWindow(const TWindowLayout& layout) override;
  void ShowWindow() override;
  void DestroyWindow() override;
  void SetText(int control, const std::string& text) override;
  void SetEnabled(int control, bool enabled) override;
  void DrawRectangle(const TRect& r, TColor pen, TColor brush) override;
  void SetCursor(TCursor cursor) override;
  int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
  bool PeekInput(TInput& input) override;
  void WaitInput(int timeoutMs) override;

 private:
  void Record(const std::string& line);
  std::string NameOf(int control) const;
  int IdOf(const std::string& name) const;
  bool StepReady() const;

  TWindowLayout layout_;
  std::vector<TScriptStep> script_;
  size_t next_ = 0;
  size_t searchFrom_ = 0;  // log lines before this were seen by earlier steps
  bool closeQueued_ = false;
};

// The name of a colour as logged: clBlack, clWhite, clActiveCaption or 0xBBGGRR.
std::string ColorName(TColor color);

}  // namespace presetup
