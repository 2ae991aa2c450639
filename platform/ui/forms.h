// The application object, forms, controls, canvas and screen cursor of the class library the
// program is written against, drawn through a TWindowSystem backend.
//
// One thread runs everything. The message loop (TApplication::Run) and ProcessMessages take user
// input from the backend and dispatch it to the main form; a handler that raises is reported by
// the application (ShowException) and the loop goes on. A termination request posts a quit
// message: it is seen, and sets the terminated flag, once the input waiting before it has been
// dispatched. A termination request from outside the program (termination.h) is dispatched as
// the Close of the main form.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/window_system.h"

namespace presetup {

class TApplication;
class TForm;

// How long work done in small steps may go without processing pending messages while nothing is
// drawn: often enough that the window answers at once, seldom enough to cost next to nothing.
constexpr uint32_t kBusyMessageIntervalMs = 20;

class TScreen {
 public:
  explicit TScreen(TWindowSystem& ws) : ws_(ws) {}
  TCursor Cursor() const { return cursor_; }
  void SetCursor(TCursor cursor);

 private:
  TWindowSystem& ws_;
  TCursor cursor_ = TCursor::crDefault;
};

class TApplication {
 public:
  explicit TApplication(TWindowSystem& ws);

  // Names the program's task and titles its own error reports.
  std::string Title;
  TScreen Screen;

  TWindowSystem& WindowSystem() { return ws_; }
  TForm* MainForm() const { return mainForm_; }

  // Creates the form's window and runs its OnCreate handler, reporting an exception that
  // escapes it. The first form created is the main form.
  void CreateForm(TForm& form);
  // Shows the main form and runs the message loop until termination is requested. Does nothing
  // after Halt.
  void Run();
  // Dispatches every waiting input, then returns; a posted quit message sets Terminated.
  void ProcessMessages();
  // For work done in many small steps, after each step: processes pending messages when the
  // window was drawn on since they were last processed (so that the drawing is seen at once), or
  // kBusyMessageIntervalMs after they last were. Doing it after every step would cost more than
  // the steps themselves.
  void ProcessMessagesWhenDue();
  // The millisecond clock ProcessMessagesWhenDue goes by (a test may set its own).
  std::function<uint32_t()> TickCount;
  // Posts a quit message: the message loop ends at its next turn.
  void Terminate();
  bool Terminated() const { return terminated_; }
  // Ends the program before its main form is shown (Run returns at once).
  void Halt() { halted_ = true; }
  // Gives the processor away until input may be waiting or timeoutMs has passed.
  void WaitForInput(int timeoutMs) { ws_.WaitInput(timeoutMs); }

  int MessageBox(const std::string& text, const std::string& caption, unsigned style);
  // The standard report of an exception that escaped a handler: a box titled with Title, with a
  // stop icon and the message, a full stop added unless it already ends in punctuation.
  void ShowException(const std::exception& failure);

 private:
  bool HandleMessage(bool wait);
  void Dispatch(const TInput& input);

  friend class TCanvas;

  TWindowSystem& ws_;
  TForm* mainForm_ = nullptr;
  bool shown_ = false;  // input reaches the program only once its window is on screen
  bool quitPosted_ = false;
  bool terminated_ = false;
  bool halted_ = false;
  bool terminationSeen_ = false;
  bool drawnSinceMessages_ = false;
  uint32_t messagesTick_ = 0;
};

struct TBrush {
  TColor Color = clWhite;
};

struct TPen {
  TColor Color = clBlack;
};

// Draws straight onto the window's client area.
class TCanvas {
 public:
  explicit TCanvas(TForm& form) : form_(form) {}
  TBrush Brush;
  TPen Pen;
  // A rectangle the same as the one drawn last, in the same colours, would change no pixel: it
  // is not drawn again (a progress bar redrawn after every small step mostly repeats itself).
  void Rectangle(int left, int top, int right, int bottom);
  // The window was made anew: nothing is drawn on it yet.
  void Forget() { lastValid_ = false; }

 private:
  TForm& form_;
  bool lastValid_ = false;
  TRect last_;
  TColor lastPen_ = clBlack;
  TColor lastBrush_ = clWhite;
};

class TControl {
 public:
  TControl(TForm& owner, std::string name, TControlKind kind, int left, int top, int width,
           int height);
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;
  virtual ~TControl() = default;

  const std::string& Name() const { return layout_.Name; }
  int Id() const { return layout_.Id; }
  const std::string& Caption() const { return layout_.Caption; }
  void SetCaption(const std::string& caption);
  bool Enabled() const { return layout_.Enabled; }
  void SetEnabled(bool enabled);
  const TControlLayout& Layout() const { return layout_; }

 protected:
  TForm& owner_;
  TControlLayout layout_;
};

class TLabel : public TControl {
 public:
  TLabel(TForm& owner, std::string name, int left, int top, int width, int height)
      : TControl(owner, std::move(name), TControlKind::Label, left, top, width, height) {}
};

class TButton : public TControl {
 public:
  TButton(TForm& owner, std::string name, int left, int top, int width, int height)
      : TControl(owner, std::move(name), TControlKind::Button, left, top, width, height) {}

  void SetDefault(bool value) { layout_.Default = value; }
  void SetCancel(bool value) { layout_.Cancel = value; }
  // Runs OnClick when the button is enabled.
  void Click();
  std::function<void()> OnClick;
};

class TForm {
 public:
  TForm(TApplication& application, std::string name, int clientWidth, int clientHeight);
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;
  virtual ~TForm();

  TApplication& Application;
  TCanvas Canvas;
  std::function<void()> OnCreate;
  // Handed to the window system with the window (see TWindowLayout).
  TRect ProgressBand;

  const std::string& Name() const { return name_; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // Closing the main form (its system-menu Close) is a termination request.
  void Close();
  bool HandleAllocated() const { return created_; }
  const std::vector<TControl*>& Controls() const { return controls_; }

 private:
  friend class TApplication;
  friend class TControl;
  friend class TCanvas;

  int AddControl(TControl* control);
  void CreateHandle();
  // Input for this form: clicks, keys (Enter, Esc, accelerators) and Close.
  void HandleInput(const TInput& input);
  TWindowSystem& ws();

  std::string name_;
  std::string caption_;
  int clientWidth_;
  int clientHeight_;
  std::vector<TControl*> controls_;
  bool created_ = false;
};

}  // namespace presetup
