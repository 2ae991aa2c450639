#include "platform/ui/fltk_window_system.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/termination.h"

namespace presetup {

uint32_t RgbOf(TColor color) {
  // The classic Windows scheme, by system colour index.
  static constexpr std::array<uint32_t, 21> kSystemColors = {
      0xC0C0C0, 0x008080, 0x000080, 0x808080, 0xC0C0C0, 0xFFFFFF, 0x000000,
      0x000000, 0x000000, 0xFFFFFF, 0xC0C0C0, 0xC0C0C0, 0x808080, 0x000080,
      0xFFFFFF, 0xC0C0C0, 0x808080, 0x808080, 0x000000, 0xC0C0C0, 0xFFFFFF};
  if (color & 0x80000000u) {
    const uint32_t index = color & 0xFFu;
    return index < kSystemColors.size() ? kSystemColors[index] : 0xC0C0C0;
  }
  // 0x00BBGGRR to 0xRRGGBB.
  return ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}

namespace {

// The dialog font: a sans serif of 11 pixels, 13 pixels a line.
constexpr Fl_Font kFont = FL_HELVETICA;
constexpr Fl_Fontsize kFontSize = 11;
// Labels are plain text: no "@" symbols, only the "&" of an accelerator where a control has one.
constexpr Fl_Labeltype kPlainLabel = FL_FREE_LABELTYPE;

void DrawPlainLabel(const Fl_Label* label, int x, int y, int w, int h, Fl_Align align) {
  fl_font(label->font, label->size);
  fl_color(label->color);
  fl_draw(label->value, x, y, w, h, align, label->image, 0);
}

void MeasurePlainLabel(const Fl_Label* label, int& w, int& h) {
  fl_font(label->font, label->size);
  fl_measure(label->value, w, h, 0);
}

void SetColor(uint32_t rgb) {
  fl_color(static_cast<uchar>(rgb >> 16), static_cast<uchar>(rgb >> 8), static_cast<uchar>(rgb));
}

// The key of the current keyboard event as a dialog key: kKeyEnter, kKeyEscape, a letter in
// upper case or another character of the code page; 0 for anything else, and for keys held with
// Ctrl or the logo key (they are no accelerators).
char DialogKey() {
  const int key = Fl::event_key();
  if (key == FL_Enter || key == FL_KP_Enter) return kKeyEnter;
  if (key == FL_Escape) return kKeyEscape;
  if (Fl::event_state() & (FL_CTRL | FL_META)) return 0;
  std::string typed;
  if (!Utf8ToCp1252(Fl::event_text(), typed) || typed.size() != 1) return 0;
  const char c = typed[0];
  if (static_cast<unsigned char>(c) < 0x20) return 0;
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A push button; a default button wears a black frame. Keys reach it only through its window,
// so that the window decides what an accelerator means.
class TPushButton : public Fl_Button {
 public:
  TPushButton(int x, int y, int w, int h, int answer) : Fl_Button(x, y, w, h), Answer(answer) {
    labelfont(kFont);
    labelsize(kFontSize);
    labeltype(kPlainLabel);
    set_flag(SHORTCUT_LABEL);
  }

  // The control id of a dialog button, or the answer of a message box button.
  const int Answer;
  bool Default = false;
  std::string Caption;  // Windows-1252, with its "&"

  int handle(int event) override { return event == FL_SHORTCUT ? 0 : Fl_Button::handle(event); }

  void draw() override {
    Fl_Button::draw();
    if (Default && active_r()) {
      fl_color(FL_BLACK);
      fl_rect(x(), y(), w(), h());
    }
  }
};

// A text that word-wraps inside its box.
class TTextBox : public Fl_Box {
 public:
  TTextBox(int x, int y, int w, int h, bool accelerators) : Fl_Box(x, y, w, h) {
    box(FL_FLAT_BOX);
    labelfont(kFont);
    labelsize(kFontSize);
    labeltype(kPlainLabel);
    align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CLIP);
    if (accelerators)
      set_flag(SHORTCUT_LABEL);
    else
      clear_flag(SHORTCUT_LABEL);
  }
};

// The text of a message box, laid out in lines beforehand: drawn as it is, without the inset of
// a widget's own label drawing, which would push the end of the longest line out of the box.
class TMessageText : public Fl_Box {
 public:
  TMessageText(int x, int y, int w, int h) : Fl_Box(x, y, w, h) {
    box(FL_FLAT_BOX);
    labelfont(kFont);
    labelsize(kFontSize);
    labeltype(kPlainLabel);
    align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
    clear_flag(SHORTCUT_LABEL);
  }

  void draw() override {
    draw_box();
    draw_label(x(), y(), w(), h(), align());
  }
};

// Centres a window of the given size on the primary screen.
void Centre(Fl_Window& window) {
  int x, y, w, h;
  Fl::screen_work_area(x, y, w, h, 0);
  window.position(x + (w - window.w()) / 2, y + (h - window.h()) / 2);
}

// Gives a window a fixed dialog frame: border, title and system menu; it can be moved and
// closed, not sized, minimised or maximised. (X11, at the end of the file.)
void SetDialogFrame(Fl_Window& window);

// ---------------------------------------------------------------------------------------------

class TFltkWindowSystem;

// The program's window: controls, then the picture of everything the program drew on top.
class TDialogWindow : public Fl_Double_Window {
 public:
  TDialogWindow(TFltkWindowSystem& owner, int w, int h)
      : Fl_Double_Window(w, h),
        owner_(owner),
        width_(w),
        height_(h),
        painted_(static_cast<size_t>(w) * static_cast<size_t>(h), kUnpainted) {}

  int handle(int event) override;
  void draw() override;

  // Paints a GDI rectangle into the picture and marks it for repainting.
  void Rectangle(const TRect& r, uint32_t pen, uint32_t brush);

 private:
  static constexpr uint32_t kUnpainted = 0xFFFFFFFFu;

  TFltkWindowSystem& owner_;
  // The client area the picture covers: the size the window was made with, whatever size a
  // window manager may force on it later.
  const int width_;
  const int height_;
  // One 0xRRGGBB per client pixel, kUnpainted where the program never drew.
  std::vector<uint32_t> painted_;
  // Rows that hold painted pixels.
  int paintedTop_ = 0;
  int paintedBottom_ = 0;
};

class TFltkWindowSystem : public TWindowSystem {
 public:
  TFltkWindowSystem() {
    Fl::set_labeltype(kPlainLabel, DrawPlainLabel, MeasurePlainLabel);
    Fl::visible_focus(1);
  }
  // The display stays open for the life of the program: FLTK keeps fonts and colours of it.
  ~TFltkWindowSystem() override { DestroyWindow(); }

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

  // Input from the window's events, taken by PeekInput.
  void Post(const TInput& input) { queue_.push_back(input); }
  // A key in the dialog; true when it means something there.
  bool KeyPressed(char key);

 private:
  static void ButtonClicked(Fl_Widget* widget, void* data);
  static void WindowCallback(Fl_Widget* widget, void* data);
  void ApplyCursor();

  TDialogWindow* window_ = nullptr;
  std::map<int, Fl_Widget*> controls_;
  std::vector<TPushButton*> buttons_;
  TCursor cursor_ = TCursor::crDefault;
  std::deque<TInput> queue_;
};

int TDialogWindow::handle(int event) {
  // Keys that no control took: the dialog's keys. Everything else (Tab between the buttons, Space
  // on the focused one, clicks) is the controls' own.
  if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && owner_.KeyPressed(DialogKey())) return 1;
  return Fl_Double_Window::handle(event);
}

void TDialogWindow::draw() {
  Fl_Double_Window::draw();
  for (int y = paintedTop_; y < paintedBottom_; ++y) {
    const uint32_t* row = &painted_[static_cast<size_t>(y) * static_cast<size_t>(width_)];
    for (int x = 0; x < width_;) {
      const uint32_t rgb = row[x];
      int end = x + 1;
      while (end < width_ && row[end] == rgb) ++end;
      if (rgb != kUnpainted) {
        SetColor(rgb);
        fl_rectf(x, y, end - x, 1);
      }
      x = end;
    }
  }
}

void TDialogWindow::Rectangle(const TRect& r, uint32_t pen, uint32_t brush) {
  const int left = std::max(r.Left, 0), right = std::min(r.Right, width_);
  const int top = std::max(r.Top, 0), bottom = std::min(r.Bottom, height_);
  if (left >= right || top >= bottom) return;
  for (int y = top; y < bottom; ++y) {
    const bool edgeRow = y == r.Top || y == r.Bottom - 1;
    uint32_t* row = &painted_[static_cast<size_t>(y) * static_cast<size_t>(width_)];
    for (int x = left; x < right; ++x)
      row[x] = (edgeRow || x == r.Left || x == r.Right - 1) ? pen : brush;
  }
  if (paintedTop_ == paintedBottom_) {
    paintedTop_ = top;
    paintedBottom_ = bottom;
  } else {
    paintedTop_ = std::min(paintedTop_, top);
    paintedBottom_ = std::max(paintedBottom_, bottom);
  }
  damage(FL_DAMAGE_ALL, left, top, right - left, bottom - top);
}

// ---------------------------------------------------------------------------------------------

void TFltkWindowSystem::CreateWindow(const TWindowLayout& layout) {
  DestroyWindow();
  window_ = new TDialogWindow(*this, layout.ClientWidth, layout.ClientHeight);
  window_->copy_label(Cp1252ToUtf8(layout.Caption).c_str());
  window_->xclass("PreSetup");
  window_->callback(WindowCallback, this);
  for (const TControlLayout& c : layout.Controls) {
    Fl_Widget* widget = nullptr;
    if (c.Kind == TControlKind::Button) {
      auto* button = new TPushButton(c.Left, c.Top, c.Width, c.Height, c.Id);
      button->Default = c.Default;
      button->Caption = c.Caption;
      button->callback(ButtonClicked, this);
      buttons_.push_back(button);
      widget = button;
    } else {
      widget = new TTextBox(c.Left, c.Top, c.Width, c.Height, true);
    }
    widget->copy_label(Cp1252ToUtf8(c.Caption).c_str());
    if (!c.Enabled) widget->deactivate();
    controls_[c.Id] = widget;
  }
  window_->end();
  // No sizing: the smallest and the largest size are the same.
  window_->size_range(layout.ClientWidth, layout.ClientHeight, layout.ClientWidth,
                      layout.ClientHeight);
  Centre(*window_);
}

void TFltkWindowSystem::ShowWindow() {
  if (!window_) return;
  window_->show();
  SetDialogFrame(*window_);
  ApplyCursor();
  // The default button has the focus, else the first button that can take it.
  TPushButton* focus = nullptr;
  for (TPushButton* b : buttons_)
    if (b->active() && (!focus || (b->Default && !focus->Default))) focus = b;
  if (focus) focus->take_focus();
}

void TFltkWindowSystem::DestroyWindow() {
  if (!window_) return;
  window_->hide();
  delete window_;  // with its controls
  window_ = nullptr;
  controls_.clear();
  buttons_.clear();
  queue_.clear();
  Fl::flush();
}

void TFltkWindowSystem::SetText(int control, const std::string& text) {
  if (!window_) return;
  if (control == 0) {
    window_->copy_label(Cp1252ToUtf8(text).c_str());
    return;
  }
  auto it = controls_.find(control);
  if (it == controls_.end()) return;
  it->second->copy_label(Cp1252ToUtf8(text).c_str());
  it->second->redraw();
  for (TPushButton* b : buttons_)
    if (b->Answer == control) b->Caption = text;
}

void TFltkWindowSystem::SetEnabled(int control, bool enabled) {
  if (!window_) return;
  auto it = controls_.find(control);
  if (it == controls_.end()) return;
  if (enabled)
    it->second->activate();
  else
    it->second->deactivate();
}

void TFltkWindowSystem::DrawRectangle(const TRect& r, TColor pen, TColor brush) {
  if (!window_) return;
  window_->Rectangle(r, RgbOf(pen), RgbOf(brush));
  // Drawing is immediate, as on a canvas: only the damaged band is painted, no input is taken.
  if (window_->shown()) Fl::flush();
}

void TFltkWindowSystem::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  ApplyCursor();
}

void TFltkWindowSystem::ApplyCursor() {
  if (!window_ || !window_->shown()) return;
  window_->cursor(cursor_ == TCursor::crHourGlass ? FL_CURSOR_WAIT : FL_CURSOR_DEFAULT);
  Fl::flush();
}

bool TFltkWindowSystem::KeyPressed(char key) {
  if (!window_ || key == 0) return false;
  if (key == kKeyEnter) {
    // Enter presses the button that has the focus; elsewhere it is the default button's.
    for (TPushButton* b : buttons_)
      if (Fl::focus() == b) {
        Post({TInputKind::Click, b->Answer, 0});
        return true;
      }
  }
  if (key != kKeyEnter && key != kKeyEscape) {
    bool accelerator = false;
    for (const TPushButton* b : buttons_)
      accelerator = accelerator || AcceleratorOf(b->Caption) == key;
    if (!accelerator) return false;
  }
  Post({TInputKind::Key, 0, key});
  return true;
}

void TFltkWindowSystem::ButtonClicked(Fl_Widget* widget, void* data) {
  auto* self = static_cast<TFltkWindowSystem*>(data);
  self->Post({TInputKind::Click, static_cast<TPushButton*>(widget)->Answer, 0});
}

void TFltkWindowSystem::WindowCallback(Fl_Widget*, void* data) {
  // The window's Close box. The window stays: closing is the program's decision.
  if (Fl::event() == FL_CLOSE)
    static_cast<TFltkWindowSystem*>(data)->Post({TInputKind::Close, 0, 0});
}

bool TFltkWindowSystem::PeekInput(TInput& input) {
  Fl::check();
  if (queue_.empty()) return false;
  input = queue_.front();
  queue_.pop_front();
  return true;
}

void TFltkWindowSystem::WaitInput(int timeoutMs) {
  if (!queue_.empty()) return;
  if (timeoutMs < 0)
    Fl::wait();
  else
    Fl::wait(timeoutMs / 1000.0);
}

// ---------------------------------------------------------------------------------------------
// Message boxes.

enum class TIcon { NoIcon, Stop, Exclamation };

// The icon of a message box, 32 x 32.
class TIconBox : public Fl_Widget {
 public:
  TIconBox(int x, int y, TIcon icon) : Fl_Widget(x, y, 32, 32), icon_(icon) {}

  void draw() override {
    const int cx = x(), cy = y();
    switch (icon_) {
      case TIcon::NoIcon:
        return;
      case TIcon::Stop:
        Disc(0xC00000, 0x000000);
        fl_color(FL_WHITE);
        fl_line_style(FL_SOLID, 4);
        fl_line(cx + 10, cy + 10, cx + 21, cy + 21);
        fl_line(cx + 21, cy + 10, cx + 10, cy + 21);
        fl_line_style(0);
        return;
      case TIcon::Exclamation:
        SetColor(0xFFD800);
        fl_polygon(cx + 16, cy + 1, cx + 31, cy + 30, cx + 1, cy + 30);
        fl_color(FL_BLACK);
        fl_loop(cx + 16, cy + 1, cx + 31, cy + 30, cx + 1, cy + 30);
        Sign("!", FL_BLACK, 4);
        return;
    }
  }

 private:
  void Disc(uint32_t fill, uint32_t edge) {
    SetColor(fill);
    fl_pie(x(), y(), 32, 32, 0, 360);
    SetColor(edge);
    fl_arc(x(), y(), 32, 32, 0, 360);
  }
  void Sign(const char* sign, Fl_Color color, int down = 0) {
    fl_font(FL_HELVETICA_BOLD, 20);
    fl_color(color);
    fl_draw(sign, x(), y() + down, 32, 32, FL_ALIGN_CENTER, nullptr, 0);
  }

  TIcon icon_;
};

// A message box with its one OK button: Enter, Esc and the Close box answer as the button does.
class TMessageWindow : public Fl_Window {
 public:
  TMessageWindow(int w, int h) : Fl_Window(w, h) {}

  int Answer = 0;

  void Close() {
    Answer = IDOK;
    hide();
  }

  int handle(int event) override {
    if (event != FL_KEYBOARD && event != FL_SHORTCUT) return Fl_Window::handle(event);
    const char key = DialogKey();
    if (key == kKeyEnter || key == kKeyEscape) {
      Close();
      return 1;
    }
    return Fl_Window::handle(event);
  }

  static void Callback(Fl_Widget* widget, void*) {
    if (Fl::event() == FL_CLOSE) static_cast<TMessageWindow*>(widget)->Close();
  }
  static void Clicked(Fl_Widget* widget, void*) {
    static_cast<TMessageWindow*>(widget->window())->Close();
  }
};

TIcon IconOf(unsigned style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONSTOP:
      return TIcon::Stop;
    case MB_ICONEXCLAMATION:
      return TIcon::Exclamation;
    default:
      return TIcon::NoIcon;
  }
}

int TFltkWindowSystem::MessageBox(const std::string& text, const std::string& caption,
                                  unsigned style) {
  constexpr int kMargin = 12, kIconSize = 32, kButtonWidth = 75, kButtonHeight = 23;
  constexpr int kMaxTextWidth = 420, kMinTextWidth = 100;
  constexpr int kFrame = 16;  // what a window manager's border may take on each side, at most
  const TIcon icon = IconOf(style);

  const int textLeft = icon == TIcon::NoIcon ? kMargin : kMargin + kIconSize + kMargin;
  // The whole text, wrapped to fit the screen as well as the box's usual width; a word wider
  // than that is cut. The lines are laid out here and drawn as they are.
  int screenX, screenY, screenWidth, screenHeight;
  Fl::screen_work_area(screenX, screenY, screenWidth, screenHeight, 0);
  const int maxTextWidth =
      std::max(kMinTextWidth, std::min(kMaxTextWidth, screenWidth - textLeft - kMargin - kFrame));
  fl_font(kFont, kFontSize);
  std::string utf8;
  for (const std::string& line : WrapText(text, maxTextWidth, [](const std::string& s) {
         return static_cast<int>(fl_width(Cp1252ToUtf8(s).c_str()) + 0.999);
       }))
    utf8 += (utf8.empty() ? "" : "\n") + Cp1252ToUtf8(line);
  int textWidth = 0, textHeight = 0;
  fl_measure(utf8.c_str(), textWidth, textHeight, 0);
  const int bodyHeight = std::max(textHeight, icon == TIcon::NoIcon ? 0 : kIconSize);
  const int width = std::max(textLeft + textWidth + kMargin, kButtonWidth + 2 * kMargin);
  const int buttonTop = kMargin + bodyHeight + kMargin;
  const int height = buttonTop + kButtonHeight + kMargin;

  TMessageWindow box(width, height);
  box.copy_label(Cp1252ToUtf8(caption).c_str());
  box.callback(TMessageWindow::Callback);
  if (icon != TIcon::NoIcon) new TIconBox(kMargin, kMargin, icon);
  // A single line stands level with the middle of the icon.
  const int textTop = kMargin + (bodyHeight - textHeight) / 2;
  auto* message = new TMessageText(textLeft, textTop, textWidth, textHeight);
  message->copy_label(utf8.c_str());
  auto* ok =
      new TPushButton((width - kButtonWidth) / 2, buttonTop, kButtonWidth, kButtonHeight, IDOK);
  ok->Caption = "OK";
  ok->Default = true;
  ok->copy_label(ok->Caption.c_str());
  ok->callback(TMessageWindow::Clicked);
  box.end();
  box.size_range(width, height, width, height);
  Centre(box);
  box.xclass("PreSetup");
  // Modal and owned by the dialog: the dialog takes no input until the box is answered.
  box.set_modal();
  box.show();
  SetDialogFrame(box);
  ok->take_focus();
  while (box.shown()) {
    // A program asked to end does not wait for a person: OK answers.
    if (TerminationRequested()) {
      box.Close();
      break;
    }
    Fl::wait();
  }
  return box.Answer;
}

}  // namespace
}  // namespace presetup

// Xlib comes last: its macros (None, Bool, Status, ...) must not reach the code above.
#include <FL/x.H>

namespace presetup {
namespace {

void SetDialogFrame(Fl_Window& window) {
  const Window xid = fl_xid(&window);
  if (!xid) return;
  const Atom hintsAtom = XInternAtom(fl_display, "_MOTIF_WM_HINTS", False);
  enum : long { kFunctions = 1, kDecorations = 2 };
  enum : long { kFuncMove = 4, kFuncClose = 32 };
  enum : long { kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16 };
  long hints[5] = {kFunctions | kDecorations, kFuncMove | kFuncClose,
                   kDecorBorder | kDecorTitle | kDecorMenu, 0, 0};
  XChangeProperty(fl_display, xid, hintsAtom, hintsAtom, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(hints), 5);
}

}  // namespace

std::unique_ptr<TWindowSystem> CreateFltkWindowSystem() {
  if (!fl_display) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return nullptr;
    Display* display = XOpenDisplay(name);
    if (!display) return nullptr;
    // FLTK takes over this connection; opening one itself, it would end the program on failure.
    fl_open_display(display);
  }
  return std::make_unique<TFltkWindowSystem>();
}

}  // namespace presetup
