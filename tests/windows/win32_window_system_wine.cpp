// The Win32 window, run under Wine on a virtual X server (wine_xvfb_run.sh): frame and geometry,
// texts and font, what keys, clicks and the Close box become, the rectangles as pixels on the
// screen (also after the window was covered), the busy cursor, the message boxes, and the end of
// the session.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/termination.h"
#include "platform/ui/win32_window_system.h"
#include "tests/support/dialog_test_support.h"

// The system headers after ours: their macros would rename the interface's names.
#include <windows.h>

#include "platform/ui/win32_gdi.h"
#include "platform/win32_handle.h"

#undef CreateWindow
#undef MessageBox

namespace presetup {
namespace {

using testing::Deadline;
using testing::DialogLayout;
using testing::kButton1;
using testing::kButton2;
using testing::kLabel1;
using testing::TInputCollector;

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

HWND ChildWithId(HWND parent, int id) {
  return GetDlgItem(parent, id);
}

// A key as the keyboard sends it: down, then up.
void AddKey(std::vector<INPUT>& inputs, WORD key, bool up, bool extended = false) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = (up ? KEYEVENTF_KEYUP : 0) | (extended ? KEYEVENTF_EXTENDEDKEY : 0);
  inputs.push_back(input);
}

// Presses the keys one after another; a modifier in front is held for the next key.
struct TKey {
  WORD Key;
  WORD Modifier = 0;
  bool Extended = false;
};
void Press(const std::vector<TKey>& keys) {
  std::vector<INPUT> inputs;
  for (const TKey& k : keys) {
    if (k.Modifier) AddKey(inputs, k.Modifier, false);
    AddKey(inputs, k.Key, false, k.Extended);
    AddKey(inputs, k.Key, true, k.Extended);
    if (k.Modifier) AddKey(inputs, k.Modifier, true);
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void ClickAt(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  INPUT inputs[2] = {};
  inputs[0].type = inputs[1].type = INPUT_MOUSE;
  inputs[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, inputs, sizeof(INPUT));
}

// What the screen shows now, as 0xBBGGRR.
COLORREF ScreenPixel(POINT screen) {
  TWindowDC dc(nullptr);
  return GetPixel(dc.Get(), screen.x, screen.y);
}

// The DPI the run sets for the screen (PRESETUP_TEST_DPI, 96 when unset): the window is to be
// aware of it and scale its layout to it.
int ExpectedDpi() {
  const char* setting = std::getenv("PRESETUP_TEST_DPI");
  return setting && *setting ? std::atoi(setting) : 96;
}

class Win32WindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws = CreateWin32WindowSystem();
    inputs = std::make_unique<TInputCollector>(*ws);
  }

  // A length of the layout on the screen.
  static int Px(int length) { return MulDiv(length, ExpectedDpi(), 96); }

  // Creates and shows the dialog and waits until it is the active window.
  void Open(const TWindowLayout& layout = DialogLayout()) {
    ws->CreateWindow(layout);
    ws->ShowWindow();
    dialog = FindWindowW(L"#32770", nullptr);
    for (auto until = Deadline(); std::chrono::steady_clock::now() < until;) {
      Settle();
      if (dialog && IsWindowVisible(dialog) && GetForegroundWindow() == dialog) break;
    }
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(IsWindowVisible(dialog));
    ASSERT_EQ(GetForegroundWindow(), dialog);
    Settle();
  }

  // Lets the window take what is waiting for it (and paint).
  void Settle() { inputs->Settle(); }

  // Sends input, then waits for the first input it makes.
  TInput Expect(const std::function<void()>& send, const char* what) {
    send();
    return inputs->Next(what);
  }

  TInput Type(const std::vector<TKey>& keys) {
    SetForegroundWindow(dialog);
    return Expect([&] { Press(keys); }, "the keys");
  }

  // A point of the layout on the screen.
  POINT OnScreen(int x, int y) const {
    POINT at{Px(x), Px(y)};
    ClientToScreen(dialog, &at);
    return at;
  }

  std::unique_ptr<TWindowSystem> ws;
  std::unique_ptr<TInputCollector> inputs;
  HWND dialog = nullptr;
};

TEST_F(Win32WindowSystemTest, DialogIsAFixedWindowCentredOnTheScreen) {
  Open();
  RECT client{}, frame{}, work{};
  GetClientRect(dialog, &client);
  GetWindowRect(dialog, &frame);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(client.right, Px(325));
  EXPECT_EQ(client.bottom, Px(107));
  EXPECT_NEAR((frame.left + frame.right) / 2, (work.left + work.right) / 2, 1);
  EXPECT_NEAR((frame.top + frame.bottom) / 2, (work.top + work.bottom) / 2, 1);

  // A dialog frame with caption and Close box; no sizing border, no minimise or maximise box.
  const LONG style = GetWindowLongW(dialog, GWL_STYLE);
  const LONG exStyle = GetWindowLongW(dialog, GWL_EXSTYLE);
  EXPECT_EQ(style & WS_CAPTION, WS_CAPTION);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_TRUE(exStyle & WS_EX_DLGMODALFRAME);

  // The controls in creation order: Button1 the default push button, Label1 static text.
  const HWND button1 = ChildWithId(dialog, kButton1), label = ChildWithId(dialog, kLabel1);
  const HWND button2 = ChildWithId(dialog, kButton2);
  ASSERT_TRUE(button1 && label && button2);
  EXPECT_EQ(ClassOf(button1), L"Button");
  EXPECT_EQ(ClassOf(label), L"Static");
  EXPECT_EQ(GetWindowLongW(button1, GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  EXPECT_EQ(GetWindowLongW(button2, GWL_STYLE) & 0x0F, BS_PUSHBUTTON);
  EXPECT_EQ(GetFocus(), button1);
  RECT r{};
  GetWindowRect(label, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, Px(24));
  EXPECT_EQ(r.top, Px(10));
  EXPECT_EQ(r.right - r.left, Px(278));
  EXPECT_EQ(r.bottom - r.top, Px(28));
  GetWindowRect(button2, &r);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, Px(167));
  EXPECT_EQ(r.top, Px(71));
  EXPECT_EQ(r.right - r.left, Px(89));
  EXPECT_EQ(r.bottom - r.top, Px(27));
}

TEST_F(Win32WindowSystemTest, ManifestMakesTheWindowDpiAwareAndThemed) {
  Open();
  // Per-monitor aware: the window scales itself, the system does not stretch it.
  EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
            DPI_AWARENESS_PER_MONITOR_AWARE);
  TWindowDC screen(nullptr);
  EXPECT_EQ(GetDeviceCaps(screen.Get(), LOGPIXELSY), ExpectedDpi());
  // Themed controls come from version 6 of the common controls, which only the manifest asks
  // for.
  const HMODULE controls = GetModuleHandleW(L"comctl32.dll");
  ASSERT_NE(controls, nullptr);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(controls, path, MAX_PATH);
  EXPECT_NE(std::wstring(path).find(L"common-controls"), std::wstring::npos);
}

TEST_F(Win32WindowSystemTest, TextsAreWindows1252InTheMessageFont) {
  TWindowLayout layout = DialogLayout();
  layout.Caption = "Caf\xE9 \x80 5";
  layout.Controls[1].Caption = "Vorg\xE4nge & more";
  Open(layout);
  ws->SetText(kButton2, "Abbr\xFC&che");

  EXPECT_EQ(TextOf(dialog), L"Caf\u00E9 \u20AC 5");
  EXPECT_EQ(TextOf(ChildWithId(dialog, kLabel1)), L"Vorg\u00E4nge & more");
  EXPECT_EQ(TextOf(ChildWithId(dialog, kButton2)), L"Abbr\u00FC&che");
  ws->SetText(0, "Preparing \x96 Quillbox");
  EXPECT_EQ(TextOf(dialog), L"Preparing \u2013 Quillbox");

  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
  for (int id : {kButton1, kLabel1, kButton2}) {
    SCOPED_TRACE(id);
    const auto font =
        reinterpret_cast<HFONT>(SendMessageW(ChildWithId(dialog, id), WM_GETFONT, 0, 0));
    ASSERT_NE(font, nullptr);
    LOGFONTW shown{};
    ASSERT_EQ(GetObjectW(font, sizeof shown, &shown), static_cast<int>(sizeof shown));
    EXPECT_EQ(std::wstring(shown.lfFaceName), metrics.lfMessageFont.lfFaceName);
    EXPECT_EQ(shown.lfHeight, metrics.lfMessageFont.lfHeight);
    EXPECT_NE(std::wstring(shown.lfFaceName), L"System");
  }
}

TEST_F(Win32WindowSystemTest, LongLabelWrapsInsideItsBox) {
  TWindowLayout layout = DialogLayout();
  layout.Controls[1].Caption =
      "Quillbox Setup will prepare the temporary files needed for installation.";
  Open(layout);
  const COLORREF background = ScreenPixel(OnScreen(5, 5));
  auto inkInRows = [&](int top, int bottom) {
    int ink = 0;
    TWindowDC dc(nullptr);
    for (int y = top; y < bottom; ++y)
      for (int x = 24; x < 24 + 278; ++x) {
        const POINT at = OnScreen(x, y);
        ink += GetPixel(dc.Get(), at.x, at.y) != background;
      }
    return ink;
  };
  EXPECT_GT(inkInRows(10, 23), 0);  // the first line
  EXPECT_GT(inkInRows(23, 38), 0);  // the wrapped rest
}

TEST_F(Win32WindowSystemTest, KeysBecomeDialogInput) {
  Open();
  ws->SetText(kButton2, "Can&cel");
  struct TCase {
    const char* What;
    std::vector<TKey> Keys;
    TInputKind Kind;
    int Control;
    char Key;
  };
  const TCase cases[] = {
      {"Enter on the focused default button", {{VK_RETURN}}, TInputKind::Click, kButton1, 0},
      {"keypad Enter", {{VK_RETURN, 0, true}}, TInputKind::Click, kButton1, 0},
      {"the accelerator of O&k", {{'K'}}, TInputKind::Key, 0, 'K'},
      {"the accelerator with Alt", {{'K', VK_MENU}}, TInputKind::Key, 0, 'K'},
      {"the accelerator of a caption set later", {{'C'}}, TInputKind::Key, 0, 'C'},
      {"Esc is input, not a close", {{VK_ESCAPE}}, TInputKind::Key, 0, kKeyEscape},
      // A letter that is no accelerator makes no input: the next one is the K.
      {"a letter without a button", {{'X'}, {'K'}}, TInputKind::Key, 0, 'K'},
      {"Ctrl with an accelerator", {{'K', VK_CONTROL}, {'K'}}, TInputKind::Key, 0, 'K'},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const TInput input = Type(c.Keys);
    EXPECT_EQ(input.Kind, c.Kind);
    EXPECT_EQ(input.Control, c.Control);
    EXPECT_EQ(input.Key, c.Key);
  }
  EXPECT_TRUE(IsWindowVisible(dialog));

  // Tab to the other button: Enter and Space press the button that has the focus, and the
  // default frame goes with the focus.
  TInput input = Type({{VK_TAB}, {VK_RETURN}});
  EXPECT_EQ(input.Kind, TInputKind::Click);
  EXPECT_EQ(input.Control, kButton2);
  EXPECT_EQ(GetWindowLongW(ChildWithId(dialog, kButton2), GWL_STYLE) & 0x0F, BS_DEFPUSHBUTTON);
  input = Type({{VK_SPACE}});
  EXPECT_EQ(input.Kind, TInputKind::Click);
  EXPECT_EQ(input.Control, kButton2);
}

TEST_F(Win32WindowSystemTest, EnterWithoutAFocusedButtonIsTheEnterKey) {
  Open();
  // Both buttons disabled (the working state): Enter reaches the program as the key for the
  // default button, which it ignores while that button is disabled.
  ws->SetEnabled(kButton1, false);
  ws->SetEnabled(kButton2, false);
  EXPECT_FALSE(IsWindowEnabled(ChildWithId(dialog, kButton1)));
  TInput input = Type({{VK_RETURN}});
  EXPECT_EQ(input.Kind, TInputKind::Key);
  EXPECT_EQ(input.Key, kKeyEnter);
  input = Type({{'K'}});
  EXPECT_EQ(input.Key, 'K');
}

TEST_F(Win32WindowSystemTest, ClicksAndTheCloseBox) {
  Open();
  TInput input = Expect([&] { ClickAt(OnScreen(200, 84)); }, "a click on Button2");
  EXPECT_EQ(input.Kind, TInputKind::Click);
  EXPECT_EQ(input.Control, kButton2);

  // A disabled button takes no click: the next input is the click on Button1.
  ws->SetEnabled(kButton2, false);
  Settle();
  input = Expect(
      [&] {
        ClickAt(OnScreen(200, 84));
        ClickAt(OnScreen(115, 84));
      },
      "clicks on both buttons");
  EXPECT_EQ(input.Kind, TInputKind::Click);
  EXPECT_EQ(input.Control, kButton1);

  // The Close box, at the right end of the caption.
  TITLEBARINFO bar{};
  bar.cbSize = sizeof bar;
  ASSERT_TRUE(GetTitleBarInfo(dialog, &bar));
  RECT frame{};
  GetWindowRect(dialog, &frame);
  const int captionHeight = GetSystemMetrics(SM_CYCAPTION);
  const POINT closeBox{frame.right - GetSystemMetrics(SM_CXFIXEDFRAME) - captionHeight / 2,
                       bar.rcTitleBar.top + captionHeight / 2};
  ASSERT_EQ(SendMessageW(dialog, WM_NCHITTEST, 0, MAKELPARAM(closeBox.x, closeBox.y)), HTCLOSE);
  input = Expect([&] { ClickAt(closeBox); }, "a click on the Close box");
  EXPECT_EQ(input.Kind, TInputKind::Close);
  // Alt+F4 is the same request.
  input = Type({{VK_F4, VK_MENU}});
  EXPECT_EQ(input.Kind, TInputKind::Close);
  // The window stays until the program destroys it.
  Settle();
  EXPECT_TRUE(IsWindowVisible(dialog));
  ws->DestroyWindow();
  EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(Win32WindowSystemTest, WaitInputReturnsAfterItsTimeoutWithoutInput) {
  Open();
  TInput input;
  while (ws->PeekInput(input)) {
  }
  const auto start = std::chrono::steady_clock::now();
  ws->WaitInput(10);  // returns (a wait that never ended would stop the test here)
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5));
  EXPECT_FALSE(ws->PeekInput(input));
}

TEST_F(Win32WindowSystemTest, RectanglesAreDrawnAsAskedAndRepaintedAfterBeingCovered) {
  Open();
  const COLORREF caption = GetSysColor(COLOR_ACTIVECAPTION);
  const COLORREF background = ScreenPixel(OnScreen(10, 50));
  const COLORREF black = 0x000000, white = 0xFFFFFF;

  ws->DrawRectangle({23, 45, 304, 60}, clBlack, clWhite);          // the frame
  ws->DrawRectangle({24, 45, 116, 60}, clBlack, clActiveCaption);  // a fill
  ws->DrawRectangle({300, 100, 400, 200}, clBlack, 0x0000FF);      // partly outside: clipped
  ws->DrawRectangle({-5, -5, 3, 3}, clBlack, 0x00FF00);
  ws->DrawRectangle({200, 50, 200, 60}, clBlack, 0x00FF00);  // empty: nothing

  auto check = [&] {
    auto at = [&](int x, int y) { return ScreenPixel(OnScreen(x, y)); };
    // Outline in the pen colour, right and bottom exclusive.
    EXPECT_EQ(at(23, 45), black);
    EXPECT_EQ(at(303, 52), black);
    EXPECT_EQ(at(200, 59), black);
    EXPECT_EQ(at(304, 52), background);
    EXPECT_EQ(at(200, 60), background);
    // The frame's inside is white; the fill's own outline and inside follow.
    EXPECT_EQ(at(200, 52), white);
    EXPECT_EQ(at(24, 52), black);
    EXPECT_EQ(at(115, 52), black);
    EXPECT_EQ(at(116, 52), white);
    for (int y = 46; y < 59; y += 3)
      for (int x = 25; x < 115; x += 7) ASSERT_EQ(at(x, y), caption) << x << "," << y;
    // Clipped rectangles: the visible part only; the brush colour is 0x00BBGGRR.
    EXPECT_EQ(at(300, 100), black);
    EXPECT_EQ(at(324, 106), 0x0000FFu);
    EXPECT_EQ(at(2, 2), black);
    EXPECT_EQ(at(1, 1), 0x00FF00u);
    EXPECT_EQ(at(200, 55), white);
  };
  Settle();
  {
    SCOPED_TRACE("as drawn");
    check();
  }

  // Another window over the dialog, then gone again: the dialog repaints what it showed.
  HWND cover =
      CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"STATIC", L"",
                      WS_POPUP | WS_VISIBLE | SS_BLACKRECT, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                      GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(cover, nullptr);
  Settle();
  EXPECT_NE(ScreenPixel(OnScreen(200, 52)), white);  // covered
  DestroyWindow(cover);
  Settle();
  {
    SCOPED_TRACE("covered and uncovered");
    check();
  }

  // A full repaint, background erased, shows the same.
  RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  Settle();
  {
    SCOPED_TRACE("repainted whole");
    check();
  }

  // A changed text repaints its control, and the drawing stays.
  ws->SetText(kLabel1, "One moment please...");
  ws->SetEnabled(kButton1, false);
  Settle();
  {
    SCOPED_TRACE("after a text change");
    check();
  }
}

HCURSOR CursorShown() {
  CURSORINFO info{};
  info.cbSize = sizeof info;
  return GetCursorInfo(&info) ? info.hCursor : nullptr;
}

HCURSOR SystemCursor(LPSTR name) {
  return LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(name));
}

TEST_F(Win32WindowSystemTest, BusyCursorOverTheDialog) {
  Open();
  const POINT inside = OnScreen(150, 55);
  SetCursorPos(inside.x, inside.y);
  Settle();
  EXPECT_EQ(CursorShown(), SystemCursor(IDC_ARROW));

  ws->SetCursor(TCursor::crHourGlass);
  Settle();
  EXPECT_EQ(CursorShown(), SystemCursor(IDC_WAIT));
  // It stays while the pointer moves over the dialog, the buttons included.
  const POINT onButton = OnScreen(115, 84);
  SetCursorPos(onButton.x, onButton.y);
  Settle();
  EXPECT_EQ(CursorShown(), SystemCursor(IDC_WAIT));

  ws->SetCursor(TCursor::crDefault);
  Settle();
  EXPECT_EQ(CursorShown(), SystemCursor(IDC_ARROW));
  SetCursorPos(inside.x, inside.y);
  Settle();
  EXPECT_EQ(CursorShown(), SystemCursor(IDC_ARROW));
}

// What a helper thread saw of a message box, and the keys with which it answered it.
struct TBoxWatch {
  std::wstring Caption;
  std::vector<TKey> Keys;
  bool Found = false;
  HWND Owner = nullptr;
  bool OwnerEnabled = true;
  std::wstring Text;
  bool TextFits = false;
  HICON Icon = nullptr;
};

BOOL CALLBACK NoteIcon(HWND child, LPARAM found) {
  if ((GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && IsWindowVisible(child))
    *reinterpret_cast<HICON*>(found) =
        reinterpret_cast<HICON>(SendMessageW(child, STM_GETICON, 0, 0));
  return TRUE;
}

// The visible icon of a message box, or null.
HICON IconOf(HWND box) {
  HICON icon = nullptr;
  EnumChildWindows(box, NoteIcon, reinterpret_cast<LPARAM>(&icon));
  return icon;
}

// Whether the message text control is large enough for its whole text, wrapped at its width.
bool TextFits(HWND textControl) {
  RECT shown{};
  GetClientRect(textControl, &shown);
  const std::wstring text = TextOf(textControl);
  TWindowDC dc(textControl);
  const auto font = reinterpret_cast<HFONT>(SendMessageW(textControl, WM_GETFONT, 0, 0));
  TSelection selection(dc.Get(), font);
  RECT needed{0, 0, shown.right, 0};
  DrawTextW(dc.Get(), text.c_str(), -1, &needed,
            DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  return needed.bottom <= shown.bottom && needed.right <= shown.right;
}

DWORD WINAPI WatchBox(void* data) {
  auto& watch = *static_cast<TBoxWatch*>(data);
  HWND box = nullptr;
  for (auto until = Deadline(); !box && std::chrono::steady_clock::now() < until; Sleep(20))
    if (HWND found = FindWindowW(L"#32770", watch.Caption.c_str()); IsWindowVisible(found))
      box = found;
  if (!box) return 0;
  Sleep(200);
  watch.Found = true;
  watch.Owner = GetWindow(box, GW_OWNER);
  if (watch.Owner) watch.OwnerEnabled = IsWindowEnabled(watch.Owner);
  const HWND text = GetDlgItem(box, 0xFFFF);  // the message text of a message box
  if (text) {
    watch.Text = TextOf(text);
    watch.TextFits = TextFits(text);
  }
  watch.Icon = IconOf(box);
  SetForegroundWindow(box);
  Sleep(100);
  Press(watch.Keys);
  return 0;
}

// Shows a box while a helper thread watches and answers it.
int AnswerBox(TWindowSystem& ws, TBoxWatch& watch, const std::string& text,
              const std::string& caption, unsigned style) {
  TWin32Handle helper(CreateThread(nullptr, 0, WatchBox, &watch, 0, nullptr));
  EXPECT_TRUE(helper);
  const int answer = ws.MessageBox(text, caption, style);
  WaitForSingleObject(helper.Get(), INFINITE);
  EXPECT_TRUE(watch.Found) << "no box";
  return answer;
}

TEST_F(Win32WindowSystemTest,
       MessageBoxesShowTheIconOfTheirStyleAndTheirWholeTextOwnedByTheDialog) {
  Open();
  struct TCase {
    unsigned Style;
    LPSTR Icon;
  };
  const TCase cases[] = {{MB_OK, nullptr},
                         {MB_ICONSTOP, IDI_HAND},
                         {MB_ICONEXCLAMATION, IDI_EXCLAMATION},
                         {MB_ICONINFORMATION, IDI_ASTERISK},
                         {MB_ICONQUESTION, IDI_QUESTION}};
  const std::string text =
      "Error decompressing temporary files. C:\\temp full or some files write protected. "
      "Caf\xE9 \x80 \x96 and a long line after it that a box must wrap to show it whole.";
  const std::wstring wide =
      L"Error decompressing temporary files. C:\\temp full or some files write protected. "
      L"Caf\u00E9 \u20AC \u2013 and a long line after it that a box must wrap to show it whole.";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Style);
    TBoxWatch watch;
    watch.Caption = L"Box \u00E9 " + std::to_wstring(c.Style);
    watch.Keys = {{VK_RETURN}};
    EXPECT_EQ(AnswerBox(*ws, watch, text, "Box \xE9 " + std::to_string(c.Style), c.Style), IDOK);
    EXPECT_EQ(watch.Owner, dialog);
    EXPECT_FALSE(watch.OwnerEnabled);
    EXPECT_EQ(watch.Text, wide);
    EXPECT_TRUE(watch.TextFits);
    const HICON expected = c.Icon ? LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(c.Icon)) : nullptr;
    EXPECT_EQ(watch.Icon, expected);
  }
  EXPECT_TRUE(IsWindowEnabled(dialog));
}

TEST_F(Win32WindowSystemTest, MessageBoxButtonsAnswer) {
  // A box before the dialog is on screen (an error report at start-up) has no owner.
  ws->CreateWindow(DialogLayout());
  {
    TBoxWatch watch;
    watch.Caption = L"Start-up";
    watch.Keys = {{VK_RETURN}};
    EXPECT_EQ(AnswerBox(*ws, watch, "'x' is not a valid integer value.", "Start-up", MB_ICONSTOP),
              IDOK);
    EXPECT_EQ(watch.Owner, nullptr);
  }
  Open();
  constexpr unsigned kOkCancel = MB_OKCANCEL, kYesNo = MB_YESNO;
  struct TCase {
    const char* What;
    unsigned Style;
    std::vector<TKey> Keys;
    int Answer;
  };
  // The answer is the system's, for the buttons the style asked for. (What Esc does in a box
  // without a Cancel button is the system's own too, and Wine's differs there.)
  const TCase cases[] = {
      {"OK by Enter", MB_OK | MB_ICONEXCLAMATION, {{VK_RETURN}}, IDOK},
      {"OK/Cancel by Esc", kOkCancel, {{VK_ESCAPE}}, IDCANCEL},
      {"OK/Cancel by Tab and Enter", kOkCancel, {{VK_TAB}, {VK_RETURN}}, IDCANCEL},
      {"Yes/No by the accelerator of No", kYesNo, {{'N'}}, IDNO},
      {"Yes/No by the accelerator of Yes", kYesNo, {{'Y'}}, IDYES},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TBoxWatch watch;
    watch.Caption = L"Answer";
    watch.Keys = c.Keys;
    EXPECT_EQ(AnswerBox(*ws, watch, "Continue?", "Answer", c.Style), c.Answer);
  }
  // The dialog takes input again once the box is gone.
  const TInput input = Type({{'K'}});
  EXPECT_EQ(input.Key, 'K');
}

// Last here: the termination request it records stays for the rest of the program.
TEST_F(Win32WindowSystemTest, TheEndOfTheSessionRunsTheCleanUpBeforeTheWindowAnswers) {
  Open();
  static int cleanUps = 0;
  SetSessionEndCleanUp([] { ++cleanUps; });
  // Asked, and a logoff that another program called off: nothing is held up, nothing deleted.
  EXPECT_EQ(SendMessageW(dialog, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
  SendMessageW(dialog, WM_ENDSESSION, FALSE, ENDSESSION_LOGOFF);
  EXPECT_EQ(cleanUps, 0);
  EXPECT_FALSE(TerminationRequested());
  // The session ends: the program may be ended as soon as the window has answered.
  SendMessageW(dialog, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
  EXPECT_EQ(cleanUps, 1);
  EXPECT_TRUE(TerminationRequested());
  SendMessageW(dialog, WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(cleanUps, 1);  // once
}

}  // namespace
}  // namespace presetup
