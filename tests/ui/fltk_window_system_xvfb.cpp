// The native window on a private virtual X server: geometry, texts, what keys and clicks become,
// the rectangles as pixels (also after the window was covered), and the message boxes.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ui/fltk_window_system.h"
#include "tests/support/dialog_test_support.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/xvfb.h"

// Xlib last: its macros must not reach the headers above.
#include <FL/x.H>
#include <X11/extensions/Xfixes.h>

namespace presetup {
namespace {

using testing::Deadline;
using testing::DialogLayout;
using testing::kButton1;
using testing::kButton2;
using testing::kLabel1;
using testing::TempDir;
using testing::TInputCollector;
using testing::TXvfb;

constexpr int kScreenWidth = 1024, kScreenHeight = 768;  // as xvfb.h starts the server

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A picture as 0xRRGGBB values.
struct TPicture {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  uint32_t At(int x, int y) const {
    return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
  bool Holds(uint32_t rgb) const {
    for (uint32_t p : Pixels)
      if (p == rgb) return true;
    return false;
  }
};

// What the screen shows now where the window is.
TPicture Grab(Fl_Window& window) {
  XSync(fl_display, False);
  TPicture picture;
  picture.Width = window.w();
  picture.Height = window.h();
  const Window root = DefaultRootWindow(fl_display);
  Window child = 0;
  int left = 0, top = 0;
  XTranslateCoordinates(fl_display, fl_xid(&window), root, 0, 0, &left, &top, &child);
  XImage* image = XGetImage(fl_display, root, left, top, static_cast<unsigned>(window.w()),
                            static_cast<unsigned>(window.h()), AllPlanes, ZPixmap);
  if (!image) return picture;
  for (int y = 0; y < picture.Height; ++y)
    for (int x = 0; x < picture.Width; ++x)
      picture.Pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
  XDestroyImage(image);
  return picture;
}

// A binary PPM, as import writes it with -depth 8.
TPicture ReadPpm(const std::string& path) {
  TPicture picture;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> picture.Width >> picture.Height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255) return {};
  for (int i = 0; i < picture.Width * picture.Height; ++i) {
    unsigned char rgb[3] = {};
    in.read(reinterpret_cast<char*>(rgb), 3);
    picture.Pixels.push_back(uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2]);
  }
  return picture;
}

class FltkWindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TXvfb::Instance().Ready()) GTEST_SKIP() << TXvfb::Instance().Reason();
    if (std::system("command -v xdotool xprop import >/dev/null 2>&1") != 0)
      GTEST_SKIP()
          << "xdotool, xprop or import is not installed (scripts/setup-deps.sh installs them)";
    ws = CreateFltkWindowSystem();
    ASSERT_NE(ws, nullptr);
    inputs = std::make_unique<TInputCollector>(*ws, [] { XSync(fl_display, False); });
  }

  // Creates and shows the dialog and waits until it is on screen.
  void Open(const TWindowLayout& layout = DialogLayout()) {
    ws->CreateWindow(layout);
    ws->ShowWindow();
    window = Fl::first_window();
    ASSERT_NE(window, nullptr);
    XWindowAttributes attributes{};
    for (auto until = Deadline(); std::chrono::steady_clock::now() < until;) {
      Settle();
      XGetWindowAttributes(fl_display, fl_xid(window), &attributes);
      if (attributes.map_state == IsViewable) break;
    }
    ASSERT_EQ(attributes.map_state, IsViewable);
    Settle();
  }

  std::string Xid() const { return std::to_string(fl_xid(window)); }
  std::string HexXid() const {
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", fl_xid(window));
    return hex;
  }

  // Lets the window take what the server has for it (and paint).
  void Settle() { inputs->Settle(); }

  // Sends keys or clicks with xdotool, then waits for the first input they make.
  TInput Send(const std::string& xdotoolArgs) {
    std::string command = "xdotool " + xdotoolArgs;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return inputs->Next(command);
  }

  // The keys go to the dialog as a user would type them, through the keyboard.
  TInput Type(const std::string& keys) {
    return Send("windowfocus --sync " + Xid() + " key --clearmodifiers " + keys);
  }

  // What a window manager sends when the user closes the window from its frame.
  void SendCloseRequest() {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = fl_xid(window);
    event.xclient.message_type = XInternAtom(fl_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(fl_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(fl_display, fl_xid(window), False, NoEventMask, &event);
    XFlush(fl_display);
  }

  std::unique_ptr<TWindowSystem> ws;
  std::unique_ptr<TInputCollector> inputs;
  Fl_Window* window = nullptr;
};

TEST_F(FltkWindowSystemTest, DialogIsAFixedWindowCentredOnTheScreen) {
  Open();
  Window child = 0;
  int x = 0, y = 0;
  XTranslateCoordinates(fl_display, fl_xid(window), DefaultRootWindow(fl_display), 0, 0, &x, &y,
                        &child);
  EXPECT_EQ(window->w(), 325);
  EXPECT_EQ(window->h(), 107);
  EXPECT_EQ(x, (kScreenWidth - 325) / 2);
  EXPECT_EQ(y, (kScreenHeight - 107) / 2);

  // No sizing: a window manager is told the smallest and the largest size are the client area.
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(fl_display, fl_xid(window), &hints, &supplied));
  ASSERT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
  EXPECT_EQ(hints.min_width, 325);
  EXPECT_EQ(hints.max_width, 325);
  EXPECT_EQ(hints.min_height, 107);
  EXPECT_EQ(hints.max_height, 107);

  // A frame that can be moved and closed, and nothing else (no minimise, maximise or resize).
  const std::string motif = Output("xprop -id " + Xid() + " _MOTIF_WM_HINTS");
  EXPECT_NE(motif.find("= 0x3, 0x24, 0x1a"), std::string::npos) << motif;
}

TEST_F(FltkWindowSystemTest, TextsAreShownInUtf8AtTheirPlaces) {
  TWindowLayout layout = DialogLayout();
  layout.Caption = "Caf\xE9 \x80 5";
  layout.Controls[1].Caption = "Vorg\xE4nge @home & more";
  Open(layout);
  ws->SetText(kButton2, "Abbr\xFC&che");

  EXPECT_STREQ(window->label(), "Caf\xC3\xA9 \xE2\x82\xAC 5");
  EXPECT_EQ(Output("xdotool getwindowname " + Xid()), "Caf\xC3\xA9 \xE2\x82\xAC 5");
  ASSERT_EQ(window->children(), 3);
  Fl_Widget* label = window->child(1);
  EXPECT_STREQ(label->label(), "Vorg\xC3\xA4nge @home & more");
  EXPECT_EQ(label->x(), 24);
  EXPECT_EQ(label->y(), 10);
  EXPECT_EQ(label->w(), 278);
  EXPECT_EQ(label->h(), 28);
  EXPECT_STREQ(window->child(2)->label(), "Abbr\xC3\xBC&che");
  EXPECT_EQ(window->child(2)->x(), 167);
  EXPECT_EQ(window->child(0)->y(), 71);

  // The caption changes with SetText(0).
  ws->SetText(0, "Preparing \x96 Quillbox");
  Settle();
  EXPECT_EQ(Output("xdotool getwindowname " + Xid()), "Preparing \xE2\x80\x93 Quillbox");
}

TEST_F(FltkWindowSystemTest, LongLabelWrapsInsideItsBox) {
  TWindowLayout layout = DialogLayout();
  layout.Controls[1].Caption =
      "Quillbox Setup will prepare the temporary files needed for installation.";
  Open(layout);
  const TPicture picture = Grab(*window);
  const uint32_t background = picture.At(5, 5);
  auto inkInRows = [&](int top, int bottom) {
    int ink = 0;
    for (int y = top; y < bottom; ++y)
      for (int x = 24; x < 24 + 278; ++x) ink += picture.At(x, y) != background;
    return ink;
  };
  EXPECT_GT(inkInRows(10, 23), 0);  // the first line
  EXPECT_GT(inkInRows(23, 38), 0);  // the wrapped rest
  // Nothing is written outside the label's box.
  for (int y = 0; y < 71; ++y) {
    for (int x = 0; x < 325; ++x) {
      if (x < 24 || x >= 302 || y < 10 || y >= 38) {
        ASSERT_EQ(picture.At(x, y), background) << x << "," << y;
      }
    }
  }
}

struct TKeyCase {
  const char* What;
  std::string Keys;  // xdotool key names; "Tab" moves the focus to Button2
  TInputKind Kind;
  int Control;
  char Key;
};

TEST_F(FltkWindowSystemTest, KeysBecomeDialogInput) {
  Open();
  ws->SetText(kButton2, "Can&cel");
  const TKeyCase cases[] = {
      {"Enter on the focused default button", "Return", TInputKind::Click, kButton1, 0},
      {"keypad Enter", "KP_Enter", TInputKind::Click, kButton1, 0},
      {"the accelerator of O&k", "k", TInputKind::Key, 0, 'K'},
      {"the accelerator with Alt", "alt+k", TInputKind::Key, 0, 'K'},
      {"the accelerator of a caption set later", "c", TInputKind::Key, 0, 'C'},
      {"Esc is input, not a close", "Escape", TInputKind::Key, 0, kKeyEscape},
      // A letter that is no accelerator makes no input: the next one is the K.
      {"a letter without a button", "x k", TInputKind::Key, 0, 'K'},
      {"Ctrl with an accelerator", "ctrl+k k", TInputKind::Key, 0, 'K'},
  };
  for (const TKeyCase& c : cases) {
    SCOPED_TRACE(c.What);
    TInput input = Type(c.Keys);
    EXPECT_EQ(input.Kind, c.Kind);
    EXPECT_EQ(input.Control, c.Control);
    EXPECT_EQ(input.Key, c.Key);
  }
  EXPECT_TRUE(window->shown());

  // Tab to the other button: Enter and Space press the button that has the focus.
  TInput input = Type("Tab Return");
  EXPECT_EQ(input.Kind, TInputKind::Click);
  EXPECT_EQ(input.Control, kButton2);
  input = Type("space");
  EXPECT_EQ(input.Kind, TInputKind::Click);
  EXPECT_EQ(input.Control, kButton2);
}

TEST_F(FltkWindowSystemTest, EnterWithoutAFocusedButtonIsTheEnterKey) {
  Open();
  // Both buttons disabled (the working state): the focus has gone; Enter reaches the program as
  // the key for the default button, which it ignores while that button is disabled.
  ws->SetEnabled(kButton1, false);
  ws->SetEnabled(kButton2, false);
  TInput input = Type("Return");
  EXPECT_EQ(input.Kind, TInputKind::Key);
  EXPECT_EQ(input.Key, kKeyEnter);
}

TEST_F(FltkWindowSystemTest, ClicksAndTheCloseBox) {
  Open();
  TInput input = Send("mousemove --window " + Xid() + " 200 84 click 1");
  EXPECT_EQ(input.Kind, TInputKind::Click);
  EXPECT_EQ(input.Control, kButton2);

  // A disabled button takes no click: the next input is the click on Button1.
  ws->SetEnabled(kButton2, false);
  Settle();
  input = Send("mousemove --window " + Xid() + " 200 84 click 1 mousemove --window " + Xid() +
               " 115 84 click 1");
  EXPECT_EQ(input.Kind, TInputKind::Click);
  EXPECT_EQ(input.Control, kButton1);

  SendCloseRequest();
  input = Send("sleep 0");
  EXPECT_EQ(input.Kind, TInputKind::Close);
  // The window stays until the program destroys it.
  Settle();
  EXPECT_TRUE(window->shown());
}

TEST_F(FltkWindowSystemTest, WaitInputReturnsAfterItsTimeoutWithoutInput) {
  Open();
  TInput input;
  while (ws->PeekInput(input)) {
  }
  ws->WaitInput(10);  // returns (a wait that never ended would stop the test here)
  EXPECT_FALSE(ws->PeekInput(input));
}

TEST_F(FltkWindowSystemTest, RectanglesAreDrawnAsAskedAndRepaintedAfterBeingCovered) {
  Open();
  const uint32_t navy = RgbOf(clActiveCaption);
  ASSERT_EQ(navy, 0x000080u);
  const uint32_t background = Grab(*window).At(10, 50);

  ws->DrawRectangle({23, 45, 304, 60}, clBlack, clWhite);          // the frame
  ws->DrawRectangle({24, 45, 116, 60}, clBlack, clActiveCaption);  // a fill
  ws->DrawRectangle({300, 100, 400, 200}, clBlack, 0x0000FF);      // partly outside: clipped
  ws->DrawRectangle({-5, -5, 3, 3}, clBlack, 0x00FF00);
  ws->DrawRectangle({200, 50, 200, 60}, clBlack, 0x00FF00);  // empty: nothing

  auto check = [&](const TPicture& p) {
    // Outline in the pen colour, right and bottom exclusive.
    EXPECT_EQ(p.At(23, 45), 0x000000u);
    EXPECT_EQ(p.At(303, 52), 0x000000u);
    EXPECT_EQ(p.At(200, 59), 0x000000u);
    EXPECT_EQ(p.At(304, 52), background);
    EXPECT_EQ(p.At(200, 60), background);
    // The frame's inside is white; the fill's own outline and inside follow.
    EXPECT_EQ(p.At(200, 52), 0xFFFFFFu);
    EXPECT_EQ(p.At(24, 52), 0x000000u);
    EXPECT_EQ(p.At(115, 52), 0x000000u);
    EXPECT_EQ(p.At(116, 52), 0xFFFFFFu);
    for (int y = 46; y < 59; ++y)
      for (int x = 25; x < 115; ++x) ASSERT_EQ(p.At(x, y), navy) << x << "," << y;
    // Clipped rectangles: the visible part only; the inside colour is 0x00BBGGRR.
    EXPECT_EQ(p.At(300, 100), 0x000000u);
    EXPECT_EQ(p.At(324, 106), 0xFF0000u);
    EXPECT_EQ(p.At(2, 2), 0x000000u);
    EXPECT_EQ(p.At(1, 1), 0x00FF00u);
    EXPECT_EQ(p.At(200, 55), 0xFFFFFFu);
  };
  Settle();
  {
    SCOPED_TRACE("as drawn");
    check(Grab(*window));
  }

  // Another window over the dialog, then gone again: the dialog repaints what it showed.
  Window cover = XCreateSimpleWindow(fl_display, DefaultRootWindow(fl_display), 0, 0, kScreenWidth,
                                     kScreenHeight, 0, 0, 0x00FF00);
  XMapRaised(fl_display, cover);
  Settle();
  EXPECT_EQ(Grab(*window).At(200, 52), 0x00FF00u);  // covered: the cover's colour
  XDestroyWindow(fl_display, cover);
  Settle();
  {
    SCOPED_TRACE("covered and uncovered");
    check(Grab(*window));
  }

  // A changed text repaints its control, and the drawing stays on top.
  ws->SetText(kLabel1, "One moment please...");
  ws->SetEnabled(kButton1, false);
  Settle();
  {
    SCOPED_TRACE("after a text change");
    check(Grab(*window));
  }
}

TEST_F(FltkWindowSystemTest, RectanglesStayInsideTheClientAreaAfterTheWindowWasForcedLarger) {
  Open();
  // A window manager that ignores the size hints.
  XResizeWindow(fl_display, fl_xid(window), 600, 300);
  Settle();
  ASSERT_EQ(window->w(), 600);
  ws->DrawRectangle({0, 0, 600, 300}, clBlack, clActiveCaption);
  Settle();
  const TPicture p = Grab(*window);
  EXPECT_EQ(p.At(0, 0), 0x000000u);
  EXPECT_EQ(p.At(324, 106), RgbOf(clActiveCaption));
  EXPECT_NE(p.At(400, 200), RgbOf(clActiveCaption));  // beyond the client area it was made with
}

// The cursor the server shows now, as its picture.
std::vector<unsigned long> CursorPicture() {
  XSync(fl_display, False);
  std::vector<unsigned long> picture;
  if (XFixesCursorImage* image = XFixesGetCursorImage(fl_display)) {
    picture.assign(image->pixels, image->pixels + image->width * image->height);
    XFree(image);
  }
  return picture;
}

TEST_F(FltkWindowSystemTest, BusyCursorOverTheDialog) {
  Open();
  XWarpPointer(fl_display, 0, fl_xid(window), 0, 0, 0, 0, 150, 55);
  Settle();
  const std::vector<unsigned long> normal = CursorPicture();
  ASSERT_FALSE(normal.empty());

  ws->SetCursor(TCursor::crHourGlass);
  Settle();
  EXPECT_NE(CursorPicture(), normal);
  ws->SetCursor(TCursor::crDefault);
  Settle();
  EXPECT_EQ(CursorPicture(), normal);
}

// Starts a helper that waits for the message box with this caption, photographs it, notes its
// owner and answers it with the keys.
void AnswerMessageBox(const TempDir& dir, const std::string& caption, const std::string& keys) {
  const std::string script = "id=$(xdotool search --sync --onlyvisible --name '^" + caption +
                             "$' | head -n 1); " +
                             "sleep 0.5; import -window \"$id\" -depth 8 ppm:" + dir / "box.ppm" +
                             "; " + "xprop -id \"$id\" WM_TRANSIENT_FOR >" + dir / "owner" + "; " +
                             "xdotool windowfocus --sync \"$id\" key --clearmodifiers " + keys;
  const std::string command = "timeout 30 sh -c " + testing::ShellQuote(script) + " &";
  ASSERT_EQ(std::system(command.c_str()), 0);
}

struct TBoxCase {
  unsigned Style;
  uint32_t IconColor;  // a colour only this style's icon has; 0 for no icon
};

TEST_F(FltkWindowSystemTest, MessageBoxesShowTheIconOfTheirStyleAndBelongToTheDialog) {
  Open();
  const uint32_t red = 0xC00000, yellow = 0xFFD800;
  const TBoxCase cases[] = {{MB_OK, 0}, {MB_ICONSTOP, red}, {MB_ICONEXCLAMATION, yellow}};
  for (const TBoxCase& c : cases) {
    SCOPED_TRACE(c.Style);
    TempDir dir;
    const std::string caption = "Box " + std::to_string(c.Style);
    AnswerMessageBox(dir, caption, "Return");
    EXPECT_EQ(ws->MessageBox("File corrupted! Try download again!", caption, c.Style), IDOK);

    const TPicture box = ReadPpm(dir / "box.ppm");
    ASSERT_GT(box.Width, 0);
    for (uint32_t icon : {red, yellow})
      EXPECT_EQ(box.Holds(icon), icon == c.IconColor) << std::hex << icon;
    EXPECT_NE(ReadText(dir / "owner").find("# " + HexXid() + "\n"), std::string::npos)
        << ReadText(dir / "owner") << " is not the dialog " << HexXid();
  }
}

TEST_F(FltkWindowSystemTest, MessageBoxesShowTheirWholeTextUpToTheLongest) {
  Open();
  // The launch error as the sample payload has it, and the longest texts a payload carries (255
  // bytes: words, or one word that has to be cut), each followed by its error code.
  std::string words;
  while (words.size() < 255) words += "Error during launching ";
  words.resize(255);
  const std::string prefixes[] = {"Error during launching vek_s??.exe! Error-Code:_", words,
                                  std::string(255, 'W')};
  int screenX, screenY, screenWidth, screenHeight;
  Fl::screen_work_area(screenX, screenY, screenWidth, screenHeight, 0);
  for (size_t i = 0; i < std::size(prefixes); ++i) {
    SCOPED_TRACE(i);
    // The same text with two different codes: only a box that shows the code differs.
    TPicture pictures[2];
    for (int code : {2, 8}) {
      TempDir dir;
      const std::string caption = "Launch " + std::to_string(i) + std::to_string(code);
      AnswerMessageBox(dir, caption, "Return");
      EXPECT_EQ(ws->MessageBox(prefixes[i] + std::to_string(code), caption, MB_ICONEXCLAMATION),
                IDOK);
      pictures[code == 8] = ReadPpm(dir / "box.ppm");
      ASSERT_GT(pictures[code == 8].Width, 0);
    }
    EXPECT_EQ(pictures[0].Width, pictures[1].Width);
    EXPECT_NE(pictures[0].Pixels, pictures[1].Pixels) << "the error code is not shown";
    EXPECT_LE(pictures[0].Width, screenWidth);
    EXPECT_LE(pictures[0].Height, screenHeight);
  }
}

struct TAnswerCase {
  const char* What;
  unsigned Style;
  std::string Keys;
  int Answer;
};

TEST_F(FltkWindowSystemTest, MessageBoxButtonsAnswer) {
  // A box before the dialog is on screen (an error report at start-up) has no owner.
  ws->CreateWindow(DialogLayout());
  {
    TempDir dir;
    AnswerMessageBox(dir, "PreSetup", "Return");
    EXPECT_EQ(ws->MessageBox("'x' is not a valid integer value.", "PreSetup", MB_ICONSTOP), IDOK);
    EXPECT_EQ(ReadText(dir / "owner").find("window id"), std::string::npos);
  }
  Open();
  const TAnswerCase cases[] = {
      {"OK by Esc", MB_OK | MB_ICONEXCLAMATION, "Escape", IDOK},
      {"OK by Enter", MB_OK, "Return", IDOK},
      {"OK by Space", MB_OK, "space", IDOK},
  };
  for (const TAnswerCase& c : cases) {
    SCOPED_TRACE(c.What);
    TempDir dir;
    AnswerMessageBox(dir, "Answer", c.Keys);
    EXPECT_EQ(ws->MessageBox("Continue?", "Answer", c.Style), c.Answer);
  }
  // The dialog takes input again once the box is gone.
  TInput input = Type("k");
  EXPECT_EQ(input.Key, 'K');
}

TEST(FltkWindowSystemFactoryTest, NoDisplayNoBackend) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a fresh process, where no display has been opened yet.
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        std::exit(CreateFltkWindowSystem() == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        setenv("DISPLAY", ":65000", 1);  // no server there
        std::exit(CreateFltkWindowSystem() == nullptr ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace presetup
