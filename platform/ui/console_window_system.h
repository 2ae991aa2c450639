// The dialog in a terminal, for machines without a display.
//
// The window is drawn as a text frame: the caption on the top edge, the label wrapped to its
// width, the progress bar as a row of cells (each cell stands for 10 pixels of the band x 23 to
// 303, so the text bar follows the pixel geometry of what the program draws), and the buttons,
// a disabled one in parentheses. Message boxes are text with an OK prompt.
//
// Input from a terminal (read without echo, key by key): Enter presses the default button, a
// letter presses the button whose accelerator it is ("O&k": K), Esc presses the cancel button if
// the dialog has one, Ctrl-C closes the window as its system menu would.
//
// Input that is not a terminal (a pipe or file, for scripts and tests) is read line by line:
//   ok        click the default button
//   cancel    click the other button
//   enter     the Enter key
//   esc       the Esc key
//   close     the system-menu Close
//   key X     the key X (an accelerator letter)
//   y, yes    as ok;  n, no  as cancel, so that `yes | installer` does what it says
// An empty line is the Enter key. A line not understood is answered with a hint on the output
// and ignored; after 100 of them in a row the input counts as ended. A message box takes one
// line (any) as its OK. When input ends, boxes are answered at once, and the window is closed
// the next time the program waits for input with nothing else to do; timed waits (the polling
// loops of a program that keeps working) just sleep. Input is read once between two waits, so
// that endless input cannot keep the program from its work.
//
// The display is repainted whenever the program processes its messages. On a terminal the frame
// is redrawn in place; otherwise each row that changed is printed once, as a line of its own.
#pragma once

#include <termios.h>

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/window_system.h"

namespace presetup {

class TConsoleWindowSystem : public TWindowSystem {
 public:
  // Reads input from inFd and draws on out; terminal selects key-by-key input and in-place
  // drawing (the terminal is switched to raw input until the object is destroyed).
  TConsoleWindowSystem(int inFd, std::FILE* out, bool terminal);
  ~TConsoleWindowSystem() override;

  void CreateWindow(const TWindowLayout& layout) override;
  void ShowWindow() override;
  void DestroyWindow() override;
  void SetText(int control, const std::string& text) override;
  void SetEnabled(int control, bool enabled) override;
  void DrawRectangle(const TRect& r, TColor pen, TColor brush) override;
  void SetCursor(TCursor cursor) override;
  int MessageBox(const std::string& text, const std::string& caption, unsigned style) override;
  void ExternalProgramRunning(bool running) override;
  bool PeekInput(TInput& input) override;
  void WaitInput(int timeoutMs) override;

  // The dialog as it would be painted now, one text per row (UTF-8).
  std::vector<std::string> Render() const;
  // The progress bar row alone, "" while nothing has been drawn there.
  std::string RenderBar() const;

 private:
  struct TRow {
    std::string Key;
    std::string Text;
  };
  std::vector<TRow> Rows() const;
  void Paint(bool force);
  // Reads what input is there (waiting up to timeoutMs) into the pending input.
  void ReadInput(int timeoutMs);
  void ParseInput();
  bool TranslateLine(const std::string& line, TInput& input);
  bool NextInput(TInput& input);
  bool InputWaiting() const;
  TControlLayout* Control(int id);
  const TControlLayout* DefaultButton() const;
  const TControlLayout* OtherButton() const;
  // Waits for the answer to a message box.
  void AwaitAnswer();

  int in_;
  std::FILE* out_;
  bool terminal_;
  bool rawMode_ = false;
  bool handedOver_ = false;  // the terminal belongs to a started program for now
  termios saved_{};

  TWindowLayout layout_;
  bool created_ = false;
  bool shown_ = false;
  // One row of pixels through the middle of the progress bar: 0 unpainted, else colour + 1.
  std::vector<uint64_t> barRow_;

  std::string inputBytes_;
  bool inputEnded_ = false;
  std::deque<TInput> pending_;     // terminal: translated keys
  std::deque<std::string> lines_;  // otherwise: lines not yet taken
  bool closePending_ = false;
  bool readSinceWait_ = false;
  int unknownLines_ = 0;  // lines not understood in a row

  // Terminal: rows on screen now. Otherwise: the text last printed for each row key.
  size_t paintedLines_ = 0;
  std::map<std::string, std::string> printed_;
};

// Key presses of a terminal (raw bytes) as dialog input; consumes what it translated. Escape
// sequences (arrow and function keys) are dropped; a lone ESC is the Esc key.
void TranslateKeys(std::string& bytes, std::deque<TInput>& out);

// The console's display form of a text: Windows-1252 to UTF-8, control characters made visible.
std::string DisplayText(const std::string& cp1252Text);

}  // namespace presetup
