#include "platform/ui/win32_window_system.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/termination.h"

// The system headers come after ours: their macros (MB_OK, IDOK, CreateWindow, MessageBox) would
// otherwise rename the interface's constants and methods.
#include <windows.h>

#include "platform/support_win32.h"
#include "platform/ui/win32_gdi.h"

#undef CreateWindow
#undef MessageBox

namespace presetup {
namespace {

// The DPI at which layouts are given.
constexpr int kLayoutDpi = 96;

// A typed character in Windows-1252, or 0 when the code page has none for it.
char Cp1252Of(wchar_t typed) {
  std::string out;
  return Cp1252FromWide(std::wstring(1, typed), out) && out.size() == 1 ? out[0] : '\0';
}

COLORREF ColorRefOf(TColor color) {
  if (color & 0x80000000u) return GetSysColor(static_cast<int>(color & 0xFFu));
  return color & 0xFFFFFFu;
}

HCURSOR SystemCursor(TCursor cursor) {
  // The cursor names are integer resources, whatever character width the headers assume.
  const auto name = cursor == TCursor::crHourGlass ? IDC_WAIT : IDC_ARROW;
  return LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(name));
}

// A user32 function of newer systems, or null where the system does not have it.
template <typename TFunction>
TFunction User32Function(const char* name) {
  const FARPROC address = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
  return reinterpret_cast<TFunction>(reinterpret_cast<void (*)()>(address));
}

UINT ScreenDpi() {
  TWindowDC screen(nullptr);
  const int dpi = GetDeviceCaps(screen.Get(), LOGPIXELSY);
  return dpi > 0 ? static_cast<UINT>(dpi) : kLayoutDpi;
}

// The DPI of the monitor a window is on; the system's DPI where it has no per-monitor DPI.
UINT WindowDpi(HWND window) {
  static const auto getDpiForWindow = User32Function<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
  if (getDpiForWindow)
    if (const UINT dpi = getDpiForWindow(window)) return dpi;
  return ScreenDpi();
}

// The system's message font at a DPI; null when the system cannot say.
TFont MessageFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  static const auto forDpi =
      User32Function<BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT)>("SystemParametersInfoForDpi");
  if (!forDpi || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      return TFont();
    // These metrics are at the system's DPI.
    LONG& height = metrics.lfMessageFont.lfHeight;
    height = MulDiv(height, static_cast<int>(dpi), static_cast<int>(ScreenDpi()));
  }
  return TFont(CreateFontIndirectW(&metrics.lfMessageFont));
}

// A dialog template without controls: they are added in pixels, not in dialog units. A template
// starts on a DWORD boundary.
struct alignas(4) TEmptyDialogTemplate {
  DLGTEMPLATE Header;
  WORD Menu = 0;
  WORD WindowClass = 0;
  WORD Title = 0;
};
static_assert(sizeof(DLGTEMPLATE) == 18, "a dialog template header is packed");

// The picture of everything the program drew, the size of the client area.
class TKeptPicture {
 public:
  TKeptPicture(HDC compatibleWith, int width, int height)
      : dc_(compatibleWith),
        bitmap_(CreateCompatibleBitmap(compatibleWith, width, height)),
        selection_(dc_.Get(), bitmap_.Get()),
        width_(width),
        height_(height) {
    const RECT all{0, 0, width, height};
    FillRect(dc_.Get(), &all, GetSysColorBrush(COLOR_BTNFACE));
  }

  HDC Dc() const { return dc_.Get(); }
  bool Valid() const { return dc_.Get() && bitmap_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  TMemoryDC dc_;
  TBitmap bitmap_;
  TSelection selection_;  // declared last: the bitmap is selected out before it is deleted
  int width_;
  int height_;
};

class TWin32WindowSystem : public TWindowSystem {
 public:
  ~TWin32WindowSystem() override { DestroyWindow(); }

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
  struct TControl {
    TControlLayout Layout;
    HWND Window = nullptr;
  };

  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // True when the message is handled; result is then the message's result.
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
  // True when a key message meant something to the dialog and became input.
  bool DialogKey(const MSG& message);
  // Sizes and places the window, its controls and its font for a DPI; centres the window unless
  // the system suggests where it goes.
  void ApplyDpi(UINT dpi, const RECT* suggested);
  void Paint(HDC dc) const;
  int Scale(int length) const { return MulDiv(length, static_cast<int>(dpi_), kLayoutDpi); }
  TControl* ControlOf(int id);
  bool PointerOverDialog() const;

  HWND dialog_ = nullptr;
  TWindowLayout layout_;
  std::vector<TControl> controls_;
  UINT dpi_ = kLayoutDpi;
  TFont font_;  // outlives the dialog: the controls draw with it
  std::unique_ptr<TKeptPicture> picture_;
  TCursor cursor_ = TCursor::crDefault;
  std::deque<TInput> queue_;
};

void TWin32WindowSystem::CreateWindow(const TWindowLayout& layout) {
  DestroyWindow();
  layout_ = layout;
  TEmptyDialogTemplate dialogTemplate{};
  // A dialog frame with caption and Close box: no sizing border, no minimise or maximise box.
  dialogTemplate.Header.style =
      WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | DS_MODALFRAME;
  dialog_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), &dialogTemplate.Header, nullptr,
                                       DialogProc, reinterpret_cast<LPARAM>(this));
  if (!dialog_) throw Exception("Error creating window");
  // The dialog is sized and scaled here; the system is not to scale it again.
  static const auto setDpiChangeBehavior =
      User32Function<BOOL(WINAPI*)(HWND, DIALOG_DPI_CHANGE_BEHAVIORS, DIALOG_DPI_CHANGE_BEHAVIORS)>(
          "SetDialogDpiChangeBehavior");
  if (setDpiChangeBehavior) setDpiChangeBehavior(dialog_, DDC_DISABLE_ALL, DDC_DISABLE_ALL);
  SetWindowTextW(dialog_, WideFromCp1252(layout.Caption).c_str());

  const HINSTANCE instance = GetModuleHandleW(nullptr);
  for (const TControlLayout& c : layout.Controls) {
    DWORD style = WS_CHILD | WS_VISIBLE;
    const wchar_t* windowClass = L"STATIC";
    if (c.Kind == TControlKind::Button) {
      windowClass = L"BUTTON";
      style |= WS_TABSTOP | (c.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    } else {
      style |= SS_LEFT;  // word-wraps
    }
    if (!c.Enabled) style |= WS_DISABLED;
    HWND window = CreateWindowExW(
        0, windowClass, WideFromCp1252(c.Caption).c_str(), style, c.Left, c.Top, c.Width, c.Height,
        dialog_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(c.Id)), instance, nullptr);
    if (!window) {
      DestroyWindow();
      throw Exception("Error creating window");
    }
    controls_.push_back({c, window});
    if (c.Kind == TControlKind::Button && c.Default)
      SendMessageW(dialog_, DM_SETDEFID, static_cast<WPARAM>(c.Id), 0);
  }
  ApplyDpi(WindowDpi(dialog_), nullptr);
  if (!picture_) {
    DestroyWindow();
    throw EOutOfMemory();
  }
}

void TWin32WindowSystem::ApplyDpi(UINT dpi, const RECT* suggested) {
  dpi_ = dpi;
  TFont font = MessageFont(dpi);
  const HFONT shown = font ? font.Get() : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const TControl& c : controls_) {
    SetWindowPos(c.Window, nullptr, Scale(c.Layout.Left), Scale(c.Layout.Top),
                 Scale(c.Layout.Width), Scale(c.Layout.Height), SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(c.Window, WM_SETFONT, reinterpret_cast<WPARAM>(shown), TRUE);
  }
  font_ = std::move(font);  // the controls no longer use the previous one

  const int width = Scale(layout_.ClientWidth), height = Scale(layout_.ClientHeight);
  RECT frame{0, 0, width, height};
  const DWORD style = static_cast<DWORD>(GetWindowLongW(dialog_, GWL_STYLE));
  const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(dialog_, GWL_EXSTYLE));
  static const auto adjustForDpi =
      User32Function<BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
  if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, exStyle, dpi))
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  int outerWidth = frame.right - frame.left, outerHeight = frame.bottom - frame.top;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int left = 0, top = 0;
    if (suggested) {
      left = suggested->left;
      top = suggested->top;
    } else {
      RECT work{};
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
      left = work.left + (work.right - work.left - outerWidth) / 2;
      top = work.top + (work.bottom - work.top - outerHeight) / 2;
    }
    SetWindowPos(dialog_, nullptr, left, top, outerWidth, outerHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Where the frame turned out other than computed, the measured difference corrects it.
    RECT client{};
    GetClientRect(dialog_, &client);
    if (client.right == width && client.bottom == height) break;
    outerWidth += width - client.right;
    outerHeight += height - client.bottom;
  }

  // Without memory for a new picture the old one stays, drawn at its old size.
  TWindowDC windowDc(dialog_);
  auto picture = std::make_unique<TKeptPicture>(windowDc.Get(), width, height);
  if (!picture->Valid()) return;
  if (picture_) {
    SetStretchBltMode(picture->Dc(), COLORONCOLOR);
    StretchBlt(picture->Dc(), 0, 0, width, height, picture_->Dc(), 0, 0, picture_->Width(),
               picture_->Height(), SRCCOPY);
  }
  picture_ = std::move(picture);
  InvalidateRect(dialog_, nullptr, TRUE);
}

void TWin32WindowSystem::ShowWindow() {
  if (!dialog_) return;
  ::ShowWindow(dialog_, SW_SHOWNORMAL);
  SetForegroundWindow(dialog_);
  // The default button has the focus, else the first button that can take it.
  const TControl* focus = nullptr;
  for (const TControl& c : controls_) {
    if (c.Layout.Kind != TControlKind::Button || !IsWindowEnabled(c.Window)) continue;
    if (!focus || (c.Layout.Default && !focus->Layout.Default)) focus = &c;
  }
  if (focus) SendMessageW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus->Window), TRUE);
  UpdateWindow(dialog_);
}

void TWin32WindowSystem::DestroyWindow() {
  if (dialog_) ::DestroyWindow(dialog_);
  dialog_ = nullptr;
  controls_.clear();
  picture_.reset();
  font_ = TFont();
  queue_.clear();
}

TWin32WindowSystem::TControl* TWin32WindowSystem::ControlOf(int id) {
  for (TControl& c : controls_)
    if (c.Layout.Id == id) return &c;
  return nullptr;
}

void TWin32WindowSystem::SetText(int control, const std::string& text) {
  if (!dialog_) return;
  if (control == 0) {
    SetWindowTextW(dialog_, WideFromCp1252(text).c_str());
    return;
  }
  if (TControl* c = ControlOf(control)) {
    c->Layout.Caption = text;
    SetWindowTextW(c->Window, WideFromCp1252(text).c_str());
  }
}

void TWin32WindowSystem::SetEnabled(int control, bool enabled) {
  if (!dialog_) return;
  if (TControl* c = ControlOf(control)) {
    c->Layout.Enabled = enabled;
    EnableWindow(c->Window, enabled);
  }
}

void TWin32WindowSystem::DrawRectangle(const TRect& r, TColor pen, TColor brush) {
  if (!dialog_ || !picture_ || r.Left >= r.Right || r.Top >= r.Bottom) return;
  const HDC dc = picture_->Dc();
  {
    // An inside-frame pen keeps the outline within right and bottom, one layout pixel wide.
    const int width = Scale(1) > 1 ? Scale(1) : 1;
    TPen outline(CreatePen(PS_INSIDEFRAME, width, ColorRefOf(pen)));
    TBrush inside(CreateSolidBrush(ColorRefOf(brush)));
    if (!outline || !inside) return;
    TSelection penSelection(dc, outline.Get());
    TSelection brushSelection(dc, inside.Get());
    Rectangle(dc, Scale(r.Left), Scale(r.Top), Scale(r.Right), Scale(r.Bottom));
  }
  // Shown at once, as drawing on the window would be; no input is taken meanwhile.
  const RECT band{Scale(r.Left), Scale(r.Top), Scale(r.Right), Scale(r.Bottom)};
  InvalidateRect(dialog_, &band, FALSE);
  UpdateWindow(dialog_);
}

void TWin32WindowSystem::Paint(HDC dc) const {
  RECT clip{};
  if (GetClipBox(dc, &clip) == ERROR) return;
  if (!picture_) {
    FillRect(dc, &clip, GetSysColorBrush(COLOR_BTNFACE));
    return;
  }
  BitBlt(dc, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top, picture_->Dc(),
         clip.left, clip.top, SRCCOPY);
}

bool TWin32WindowSystem::PointerOverDialog() const {
  POINT at{};
  if (!dialog_ || !GetCursorPos(&at)) return false;
  const HWND under = WindowFromPoint(at);
  return under && GetAncestor(under, GA_ROOT) == dialog_;
}

void TWin32WindowSystem::SetCursor(TCursor cursor) {
  cursor_ = cursor;
  // The pointer changes at once where it is over the dialog, not at its next move.
  if (PointerOverDialog()) ::SetCursor(SystemCursor(cursor));
}

int TWin32WindowSystem::MessageBox(const std::string& text, const std::string& caption,
                                   unsigned style) {
  // A box before the dialog is on screen (an error report at start-up) has no owner.
  const HWND owner = dialog_ && IsWindowVisible(dialog_) ? dialog_ : nullptr;
  return MessageBoxW(owner, WideFromCp1252(text).c_str(), WideFromCp1252(caption).c_str(), style);
}

bool TWin32WindowSystem::DialogKey(const MSG& message) {
  if (!dialog_ || (message.hwnd != dialog_ && !IsChild(dialog_, message.hwnd))) return false;
  switch (message.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:  // keys arrive as system keys while no control has the focus
      if (message.wParam == VK_RETURN) {
        const HWND focus = GetFocus();
        for (const TControl& c : controls_) {
          if (c.Window == focus && c.Layout.Kind == TControlKind::Button &&
              IsWindowEnabled(focus)) {
            queue_.push_back({TInputKind::Click, c.Layout.Id, 0});
            return true;
          }
        }
        queue_.push_back({TInputKind::Key, 0, kKeyEnter});
        return true;
      }
      if (message.wParam == VK_ESCAPE) {
        queue_.push_back({TInputKind::Key, 0, kKeyEscape});
        return true;
      }
      return false;
    case WM_CHAR:
    case WM_SYSCHAR: {
      // Ctrl with a letter is no accelerator; Ctrl with Alt (AltGr) types a character.
      if (GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) return false;
      char key = Cp1252Of(static_cast<wchar_t>(message.wParam));
      if (static_cast<unsigned char>(key) < 0x20) return false;
      if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 'a' + 'A');
      for (const TControl& c : controls_) {
        if (c.Layout.Kind == TControlKind::Button && AcceleratorOf(c.Layout.Caption) == key) {
          queue_.push_back({TInputKind::Key, 0, key});
          return true;
        }
      }
      return false;
    }
    default:
      return false;
  }
}

bool TWin32WindowSystem::PeekInput(TInput& input) {
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Not ours to take: it stays for the loop that asked for it.
      PostQuitMessage(static_cast<int>(message.wParam));
      break;
    }
    if (DialogKey(message)) continue;
    if (dialog_ && IsDialogMessageW(dialog_, &message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  if (queue_.empty()) return false;
  input = queue_.front();
  queue_.pop_front();
  return true;
}

void TWin32WindowSystem::WaitInput(int timeoutMs) {
  if (!queue_.empty()) return;
  const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  MsgWaitForMultipleObjectsEx(0, nullptr, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

INT_PTR CALLBACK TWin32WindowSystem::DialogProc(HWND window, UINT message, WPARAM wParam,
                                                LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
    return FALSE;  // no control to focus yet
  }
  auto* self = reinterpret_cast<TWin32WindowSystem*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  LRESULT result = 0;
  if (!self || window != self->dialog_ || !self->Handle(message, wParam, lParam, result))
    return FALSE;
  SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
  return TRUE;
}

bool TWin32WindowSystem::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  switch (message) {
    case WM_ERASEBKGND:  // also the background a themed control asks its parent for
    case WM_PRINTCLIENT:
      Paint(reinterpret_cast<HDC>(wParam));
      result = TRUE;
      return true;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      if (const HDC dc = BeginPaint(dialog_, &paint)) {
        Paint(dc);
        EndPaint(dialog_, &paint);
      }
      return true;
    }
    case WM_SETCURSOR:
      if (cursor_ != TCursor::crHourGlass) return false;
      ::SetCursor(SystemCursor(cursor_));
      result = TRUE;
      return true;
    case WM_CLOSE:
      // The Close box: closing is the program's decision.
      queue_.push_back({TInputKind::Close, 0, 0});
      return true;
    case WM_QUERYENDSESSION:
      result = TRUE;  // nothing here holds a logoff up; the clean-up runs when it comes
      return true;
    case WM_ENDSESSION:
      // The system ends the program soon after this returns, without a turn of its loop.
      if (wParam) SessionEnding();
      return true;
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED && lParam) {
        for (const TControl& c : controls_) {
          if (c.Window == reinterpret_cast<HWND>(lParam) && c.Layout.Kind == TControlKind::Button) {
            queue_.push_back({TInputKind::Click, c.Layout.Id, 0});
            break;
          }
        }
      }
      return true;
    case WM_DPICHANGED:
      ApplyDpi(LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return true;
    default:
      return false;
  }
}

}  // namespace

std::unique_ptr<TWindowSystem> CreateWin32WindowSystem() {
  return std::make_unique<TWin32WindowSystem>();
}

}  // namespace presetup
