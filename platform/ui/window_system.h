// The one interface between the program and a window system.
//
// The program's application object, forms and controls (forms.h) drive a backend through this
// interface: they create one window with its controls, change texts and enabled states, draw
// rectangles on the client area, set the screen cursor and open modal message boxes. Input comes
// back as TInput values, taken without blocking (PeekInput) whenever the program processes its
// pending messages, or awaited (WaitInput) when it has nothing else to do or yields between two
// turns of a polling loop. A backend never calls into the program by itself.
//
// Texts are Windows-1252 bytes; a backend converts them for display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace presetup {

// Colours: 0x00BBGGRR, or a system colour with the high bit set.
using TColor = uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clActiveCaption = 0x80000002;  // the caption bar of an active window

enum class TCursor { crDefault, crHourGlass };

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;   // exclusive
  int Bottom = 0;  // exclusive
};

// Message box styles: the OK button (the only one the program's boxes have) and one icon, or-ed
// together.
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_ICONSTOP = 0x10;
constexpr unsigned MB_ICONEXCLAMATION = 0x30;
constexpr unsigned MB_ICONMASK = 0xF0;
// The answer of a box with one OK button.
constexpr int IDOK = 1;

enum class TControlKind { Label, Button };

struct TControlLayout {
  int Id = 0;  // 1, 2, ...; 0 is the window itself
  std::string Name;
  TControlKind Kind = TControlKind::Label;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::string Caption;  // a "&" marks the accelerator of a button
  bool Enabled = true;
  bool Default = false;  // Enter presses it
  bool Cancel = false;   // Esc presses it
};

struct TWindowLayout {
  std::string Name;
  std::string Caption;
  int ClientWidth = 0, ClientHeight = 0;
  std::vector<TControlLayout> Controls;
  // Where the program draws its progress bar, for a backend that shows only the bar of the
  // client area's drawing; empty when the program draws none.
  TRect ProgressBand;
};

// Keys that reach the dialog.
constexpr char kKeyEnter = '\r';
constexpr char kKeyEscape = '\x1b';

enum class TInputKind { Click, Key, Close };

// One piece of user input.
struct TInput {
  TInputKind Kind = TInputKind::Close;
  int Control = 0;  // Click: the control clicked
  char Key = 0;     // Key: kKeyEnter, kKeyEscape or an accelerator letter (upper case)
};

class TWindowSystem {
 public:
  TWindowSystem() = default;
  TWindowSystem(const TWindowSystem&) = delete;
  TWindowSystem& operator=(const TWindowSystem&) = delete;
  virtual ~TWindowSystem() = default;

  // Creates the program's window with its controls, not yet visible.
  virtual void CreateWindow(const TWindowLayout& layout) = 0;
  virtual void ShowWindow() = 0;
  virtual void DestroyWindow() = 0;
  // Control 0 is the window: its caption.
  virtual void SetText(int control, const std::string& text) = 0;
  virtual void SetEnabled(int control, bool enabled) = 0;
  // A GDI rectangle on the client area: outline in the pen colour, inside in the brush colour,
  // right and bottom exclusive; clipped to the client area.
  virtual void DrawRectangle(const TRect& r, TColor pen, TColor brush) = 0;
  virtual void SetCursor(TCursor cursor) = 0;
  // A modal box; every other window of the program is disabled until it is answered.
  virtual int MessageBox(const std::string& text, const std::string& caption, unsigned style) = 0;
  // The program has started another program that may use the same terminal (true), or has
  // stopped waiting for it (false). A backend that reads the terminal hands it over meanwhile.
  virtual void ExternalProgramRunning(bool /*running*/) {}
  // The next waiting input, without blocking; false when none is waiting.
  virtual bool PeekInput(TInput& input) = 0;
  // Returns when input may be waiting, or after timeoutMs milliseconds (never, when negative,
  // until input arrives).
  virtual void WaitInput(int timeoutMs) = 0;
};

// The accelerator letter of a caption ("O&k" gives 'K', "&&" is a plain ampersand), or 0.
char AcceleratorOf(const std::string& caption);
// The caption without its accelerator marks.
std::string StripAccelerator(const std::string& caption);
// Word wrap of a Windows-1252 text into lines no wider than maxWidth, as widthOf measures them.
// Spaces separate words, line breaks end lines, and a word wider than a line is cut where it no
// longer fits, so that no part of the text is lost.
std::vector<std::string> WrapText(const std::string& text, int maxWidth,
                                  const std::function<int(const std::string&)>& widthOf);

}  // namespace presetup
