/*
 * Implements the class library over a TWindowSystem: caption helpers for accelerators and
 * word-wrap, the application's message loop, the canvas, controls and forms. Each control
 * registers with its form when constructed and gets the next id, starting at 1. CreateHandle
 * copies the layouts of the controls registered so far into the backend's window, so controls must
 * exist before CreateForm. Input goes from the backend through HandleMessage and Dispatch to the
 * main form's HandleInput, which turns clicks and keys into button clicks. Canvas drawing marks
 * the application so that ProcessMessagesWhenDue processes messages at its next call.
 */
#include "platform/ui/forms.h"

#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/termination.h"

namespace presetup {

// The first "&" followed by anything but another "&" marks the accelerator; "&&" is a literal
// ampersand and is skipped, and a final "&" has nothing after it. Example: "E&xit" gives 'X', "A
// && B" gives 0.
char AcceleratorOf(const std::string& caption) {
  for (size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    char next = caption[i + 1];
    if (next == '&') {
      ++i;
      continue;
    }
    // Subtracting 32 maps 'a'..'z' to 'A'..'Z', so a caption's letter compares equal to the
    // upper-case key input.
    return (next >= 'a' && next <= 'z') ? static_cast<char>(next - 32) : next;
  }
  return 0;
}

std::string StripAccelerator(const std::string& caption) {
  std::string out;
  for (size_t i = 0; i < caption.size(); ++i) {
    // Each "&" with a character after it is dropped and that character kept, so "&&" becomes "&"
    // and "E&xit" becomes "Exit"; a lone final "&" stays.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    out += caption[i];
  }
  return out;
}

// Spaces separate words and "\n" or "\r" end a line. Runs of separators collapse, so blank lines
// produce no entry and "\r\n" ends one line only.
std::vector<std::string> WrapText(const std::string& text, int maxWidth,
                                  const std::function<int(const std::string&)>& widthOf) {
  auto fits = [&](const std::string& s) { return widthOf(s) <= maxWidth; };
  std::vector<std::string> lines;
  std::string line, word;
  auto flushWord = [&] {
    while (!word.empty() && !fits(word)) {
      if (!line.empty()) {
        lines.push_back(line);
        line.clear();
      }
      // Starting at one character guarantees progress even when a single character is wider than
      // maxWidth.
      size_t n = 1;
      while (n < word.size() && fits(word.substr(0, n + 1))) ++n;
      lines.push_back(word.substr(0, n));
      word.erase(0, n);
    }
    if (word.empty()) return;
    // A word joins the current line, with one space, only when the joined text still fits.
    if (!line.empty() && !fits(line + " " + word)) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    word.clear();
  };
  for (char c : text) {
    if (c == ' ' || c == '\n' || c == '\r') {
      flushWord();
      // Only a line break pushes the line out; a space just ends the word.
      if (c != ' ' && !line.empty()) {
        lines.push_back(line);
        line.clear();
      }
    } else {
      word += c;
    }
  }
  // The last word and line have no separator after them.
  flushWord();
  if (!line.empty()) lines.push_back(line);
  return lines;
}

void TScreen::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  ws_.SetCursor(cursor);
}

// ---------------------------------------------------------------------------------------------

TApplication::TApplication(TWindowSystem& ws) : Screen(ws), TickCount(GetTickCount), ws_(ws) {}

void TApplication::CreateForm(TForm& form) {
  // Later forms never replace the first one as main form.
  if (!mainForm_) mainForm_ = &form;
  form.CreateHandle();
  if (!form.OnCreate) return;
  try {
    // An exception from OnCreate is reported and not passed on to the caller.
    form.OnCreate();
  } catch (const std::exception& failure) {
    ShowException(failure);
  }
}

void TApplication::Run() {
  if (halted_ || !mainForm_) return;
  ws_.ShowWindow();
  shown_ = true;
  while (!terminated_) HandleMessage(true);
}

// Returns true when it did something, false when nothing was waiting. Before the window is shown
// it takes no input and never waits, so only a posted quit is handled then.
bool TApplication::HandleMessage(bool wait) {
  TInput input;
  // A termination request from outside closes the main form, once, as its Close box would.
  if (shown_ && !terminationSeen_ && TerminationRequested()) {
    terminationSeen_ = true;
    Dispatch({TInputKind::Close, 0, 0});
    return true;
  }
  if (shown_ && ws_.PeekInput(input)) {
    Dispatch(input);
    return true;
  }
  // The quit message comes out of the queue only once the input before it is gone.
  if (quitPosted_) {
    quitPosted_ = false;
    terminated_ = true;
    return true;
  }
  // A negative timeout asks the backend to wait with no limit.
  if (wait && shown_) ws_.WaitInput(-1);
  return false;
}

void TApplication::ProcessMessages() {
  while (HandleMessage(false)) {
  }
  // Restarts the interval that ProcessMessagesWhenDue measures.
  drawnSinceMessages_ = false;
  messagesTick_ = TickCount();
}

// Example: messagesTick_ 0xFFFFFFF0 and a clock of 0x00000004 give a difference of 20, which is
// due.
void TApplication::ProcessMessagesWhenDue() {
  // Unsigned difference: right across the clock's wrap.
  if (drawnSinceMessages_ || TickCount() - messagesTick_ >= kBusyMessageIntervalMs)
    ProcessMessages();
}

void TApplication::Terminate() {
  // Only posted: HandleMessage sets terminated_ after the input queued before it.
  quitPosted_ = true;
}

void TApplication::Dispatch(const TInput& input) {
  if (!mainForm_) return;
  try {
    mainForm_->HandleInput(input);
  } catch (const std::exception& failure) {
    ShowException(failure);
  }
}

int TApplication::MessageBox(const std::string& text, const std::string& caption, unsigned style) {
  return ws_.MessageBox(text, caption, style);
}

void TApplication::ShowException(const std::exception& failure) {
  std::string message = failure.what();
  // The test compares byte values: an ending at or below '.', such as '.', '!', ',' or ')', gets
  // nothing; letters and digits get a full stop.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  ws_.MessageBox(message, Title, MB_OK | MB_ICONSTOP);
}

// ---------------------------------------------------------------------------------------------

void TCanvas::Rectangle(int left, int top, int right, int bottom) {
  const TRect r{left, top, right, bottom};
  if (lastValid_ && r.Left == last_.Left && r.Top == last_.Top && r.Right == last_.Right &&
      r.Bottom == last_.Bottom && Pen.Color == lastPen_ && Brush.Color == lastBrush_)
    return;
  // A drawing that fails leaves no rectangle to compare with.
  lastValid_ = false;
  // If this throws, lastValid_ stays false and the next identical call draws again.
  form_.ws().DrawRectangle(r, Pen.Color, Brush.Color);
  last_ = r;
  lastPen_ = Pen.Color;
  lastBrush_ = Brush.Color;
  lastValid_ = true;
  form_.Application.drawnSinceMessages_ = true;
}

TControl::TControl(TForm& owner, std::string name, TControlKind kind, int left, int top, int width,
                   int height)
    : owner_(owner) {
  layout_.Name = std::move(name);
  layout_.Kind = kind;
  layout_.Left = left;
  layout_.Top = top;
  layout_.Width = width;
  layout_.Height = height;
  // Id 0 stays free for the form itself, which SetText(0, ...) addresses.
  layout_.Id = owner.AddControl(this);
}

void TControl::SetCaption(const std::string& caption) {
  layout_.Caption = caption;
  // Before the window exists only the layout changes, and CreateHandle carries it over.
  if (owner_.HandleAllocated()) owner_.ws().SetText(layout_.Id, caption);
}

void TControl::SetEnabled(bool enabled) {
  layout_.Enabled = enabled;
  if (owner_.HandleAllocated()) owner_.ws().SetEnabled(layout_.Id, enabled);
}

void TButton::Click() {
  if (Enabled() && OnClick) OnClick();
}

TForm::TForm(TApplication& application, std::string name, int clientWidth, int clientHeight)
    : Application(application),
      Canvas(*this),
      name_(std::move(name)),
      clientWidth_(clientWidth),
      clientHeight_(clientHeight) {}

TForm::~TForm() {
  if (created_) ws().DestroyWindow();
}

TWindowSystem& TForm::ws() {
  return Application.WindowSystem();
}

int TForm::AddControl(TControl* control) {
  controls_.push_back(control);
  // The size after the push: the first control gets 1.
  return static_cast<int>(controls_.size());
}

void TForm::CreateHandle() {
  if (created_) return;
  TWindowLayout layout;
  layout.Name = name_;
  layout.Caption = caption_;
  layout.ClientWidth = clientWidth_;
  layout.ClientHeight = clientHeight_;
  layout.ProgressBand = ProgressBand;
  for (const TControl* control : controls_) layout.Controls.push_back(control->Layout());
  ws().CreateWindow(layout);
  created_ = true;
  // A fresh window has nothing drawn on it, so the repeat check must not skip the first rectangle.
  Canvas.Forget();
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  if (created_) ws().SetText(0, caption);
}

void TForm::Close() {
  // Closing any other form does nothing.
  if (this == Application.MainForm()) Application.Terminate();
}

void TForm::HandleInput(const TInput& input) {
  switch (input.Kind) {
    case TInputKind::Close:
      Close();
      return;
    case TInputKind::Click:
      for (TControl* control : controls_)
        if (control->Id() == input.Control && control->Layout().Kind == TControlKind::Button)
          static_cast<TButton*>(control)->Click();
      return;
    case TInputKind::Key:
      for (TControl* control : controls_) {
        if (control->Layout().Kind != TControlKind::Button) continue;
        const TControlLayout& layout = control->Layout();
        // Enter presses the default button, Esc the cancel button, any other key a button whose
        // accelerator matches. The search stops at the first match in creation order, enabled or
        // not.
        bool pressed = input.Key == kKeyEnter    ? layout.Default
                       : input.Key == kKeyEscape ? layout.Cancel
                                                 : input.Key == AcceleratorOf(layout.Caption);
        if (pressed) {
          static_cast<TButton*>(control)->Click();
          return;
        }
      }
      return;
  }
}

}  // namespace presetup
