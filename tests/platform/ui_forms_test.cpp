/*
 * Drives TApplication and TForm through TScriptedWindowSystem, which plays scripted input and logs
 * the calls the forms make, and checks that log and the click handlers. The tests cover how keys
 * and clicks reach the buttons and when a Terminate takes effect. They also check that input waits
 * until the window is shown and that exceptions escaping handlers are reported while the loop goes
 * on. Further tests show controls reaching the window system only after CreateForm, repeated
 * rectangles being skipped, when busy work takes input, and a termination signal closing the main
 * form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/termination.h"
#include "platform/ui/forms.h"
#include "tests/support/scripted_window_system.h"

namespace presetup {
namespace {

// A dialog with a label, a default button and an optional cancel button.
class TTestForm : public TForm {
 public:
  // Ok is always the default button, and Other is the cancel button only when withCancel is true.
  // Each click appends the button's name to Clicks.
  TTestForm(TApplication& app, bool withCancel)
      : TForm(app, "Dlg", 200, 100),
        Label(*this, "Lbl", 0, 0, 100, 20),
        Ok(*this, "Ok", 10, 50, 50, 20),
        Other(*this, "Other", 80, 50, 50, 20) {
    Ok.SetCaption("O&k");
    Ok.SetDefault(true);
    Other.SetCaption("Can&cel");
    Other.SetCancel(withCancel);
    Ok.OnClick = [this] { Clicks.push_back("Ok"); };
    Other.OnClick = [this] { Clicks.push_back("Other"); };
  }
  TLabel Label;
  TButton Ok;
  TButton Other;
  std::vector<std::string> Clicks;
};

TEST(UiForms, KeysPressTheDefaultCancelAndAcceleratorButtonsWhenEnabled) {
  const struct {
    TScriptStep step;
    bool withCancel;
    bool okEnabled;
    std::vector<std::string> clicks;
  } cases[] = {
      {TScriptStep::Press(kKeyEnter), false, true, {"Ok"}},
      {TScriptStep::Press(kKeyEscape), false, true, {}},
      {TScriptStep::Press(kKeyEscape), true, true, {"Other"}},
      {TScriptStep::Press('K'), false, true, {"Ok"}},
      {TScriptStep::Press('C'), false, true, {"Other"}},
      {TScriptStep::Press('X'), false, true, {}},
      {TScriptStep::Press(kKeyEnter), false, false, {}},
      {TScriptStep::ClickOn("Ok"), false, false, {}},
      {TScriptStep::ClickOn("Other"), false, false, {"Other"}},
  };
  // Each case gets a fresh application whose script ends with a Close. Escape presses Other only
  // as the cancel button, 'K' and 'C' come from "O&k" and "Can&cel", and a disabled Ok ignores
  // both Enter and clicks.
  for (const auto& c : cases) {
    TScriptedWindowSystem ws({c.step});
    TApplication app(ws);
    TTestForm form(app, c.withCancel);
    form.Ok.SetEnabled(c.okEnabled);
    app.CreateForm(form);
    app.Run();  // the script ends with a Close
    EXPECT_EQ(form.Clicks, c.clicks) << ws.Log[3];
    EXPECT_TRUE(app.Terminated());
  }
}

TEST(UiForms, QuitIsSeenOnlyAfterTheInputWaitingBeforeIt) {
  TScriptedWindowSystem ws(
      {TScriptStep::ClickOn("Ok", "ShowWindow"), TScriptStep::ClickOn("Other")});
  TApplication app(ws);
  TTestForm form(app, false);
  // Terminate only posts a quit. The Other click, queued before that quit, is still handled, so
  // both names end up in Clicks.
  form.Ok.OnClick = [&] {
    form.Clicks.push_back("Ok");
    app.Terminate();
    // The handler runs on; the quit message only takes effect at the next turn.
    EXPECT_FALSE(app.Terminated());
    app.ProcessMessages();
    EXPECT_TRUE(app.Terminated());
  };
  app.CreateForm(form);
  app.Run();
  EXPECT_EQ(form.Clicks, (std::vector<std::string>{"Ok", "Other"}));
}

TEST(UiForms, NoInputReachesTheProgramBeforeItsWindowIsShown) {
  TScriptedWindowSystem ws({TScriptStep::ClickOn("Ok")});
  TApplication app(ws);
  TTestForm form(app, false);
  // Input is held back until the window is shown, so this early ProcessMessages delivers no click.
  // The click reaches Ok later, in Run.
  form.OnCreate = [&] {
    app.ProcessMessages();
    EXPECT_TRUE(form.Clicks.empty());
  };
  app.CreateForm(form);
  app.Run();
  EXPECT_EQ(form.Clicks, std::vector<std::string>{"Ok"});
}

// Each exception escaping OnCreate or a click handler becomes one message box captioned with
// app.Title, and the loop goes on with the next scripted click. The first text gains a period,
// while "Ends well.", "Odd!" and the empty text are shown as they are.
TEST(UiForms, EscapingExceptionsAreReportedWithTheTitleAndTheLoopGoesOn) {
  TScriptedWindowSystem ws({TScriptStep::ClickOn("Ok", "ShowWindow"), TScriptStep::ClickOn("Other"),
                            TScriptStep::ClickOn("Ok")});
  TApplication app(ws);
  app.Title = "PreSetup";
  TTestForm form(app, false);
  form.OnCreate = [] { throw std::runtime_error("'x' ist kein g\xFCltiger Integerwert"); };
  int okClicks = 0;
  form.Ok.OnClick = [&] { throw std::runtime_error(++okClicks == 1 ? "Ends well." : "Odd!"); };
  form.Other.OnClick = [] { throw std::runtime_error(""); };
  app.CreateForm(form);
  app.Run();
  std::vector<std::string> boxes;
  for (const std::string& line : ws.Log)
    if (line.rfind("MessageBox", 0) == 0) boxes.push_back(line);
  EXPECT_EQ(boxes, (std::vector<std::string>{
                       "MessageBox(\"'x' ist kein g\xFCltiger Integerwert.\", \"PreSetup\", 0x10)",
                       "MessageBox(\"Ends well.\", \"PreSetup\", 0x10)",
                       "MessageBox(\"\", \"PreSetup\", 0x10)",
                       "MessageBox(\"Odd!\", \"PreSetup\", 0x10)",
                   }));
  // The form was shown after its creation handler failed.
  EXPECT_NE(std::find(ws.Log.begin(), ws.Log.end(), "ShowWindow Dlg"), ws.Log.end());
}

// '&' makes the next character the accelerator, in upper case, and "&&" is a literal '&'. So
// "a&&b&c" gives 'C' and "a&bc". A trailing '&' stays and gives no accelerator.
TEST(UiForms, AcceleratorsComeFromTheCaption) {
  const struct {
    const char* caption;
    char key;
    const char* plain;
  } cases[] = {{"O&k", 'K', "Ok"},  {"Can&cel", 'C', "Cancel"},
               {"Abbr", 0, "Abbr"}, {"a&&b&c", 'C', "a&bc"},
               {"x&", 0, "x&"},     {"&&", 0, "&"}};
  for (const auto& c : cases) {
    EXPECT_EQ(AcceleratorOf(c.caption), c.key) << c.caption;
    EXPECT_EQ(StripAccelerator(c.caption), c.plain) << c.caption;
  }
}

// The "before" caption is set while nothing is logged and never shows up later. The canvas draws
// with pen clBlack and brush clWhite until a color is set.
TEST(UiForms, ControlsReachTheWindowSystemOnlyOnceCreated) {
  TScriptedWindowSystem ws;
  TApplication app(ws);
  TTestForm form(app, false);
  form.Label.SetCaption("before");
  EXPECT_TRUE(ws.Log.empty());
  app.CreateForm(form);
  form.Label.SetCaption("after");
  form.Ok.SetEnabled(false);
  form.Canvas.Rectangle(1, 2, 3, 4);
  form.Canvas.Brush.Color = clActiveCaption;
  form.Canvas.Rectangle(5, 6, 7, 8);
  app.Screen.SetCursor(TCursor::crHourGlass);
  EXPECT_EQ(ws.Log, (std::vector<std::string>{
                        "CreateWindow Dlg \"\"",
                        "Lbl.Caption := \"after\"",
                        "Ok.Enabled := False",
                        "Rectangle(1, 2, 3, 4) pen clBlack brush clWhite",
                        "Rectangle(5, 6, 7, 8) pen clBlack brush clActiveCaption",
                        "Screen.Cursor := crHourGlass",
                    }));
}

// The canvas skips a rectangle that has the same bounds and colors as the last one drawn. A
// rectangle whose drawing threw does not count as drawn, so the same call is sent again.
TEST(UiForms, ARectangleLikeTheLastOneDrawnIsNotDrawnAgain) {
  TScriptedWindowSystem ws;
  TApplication app(ws);
  TTestForm form(app, false);
  app.CreateForm(form);
  bool failNext = false;
  ws.OnLogged = [&](const std::string&) {
    if (failNext) {
      failNext = false;
      throw std::runtime_error("drawing failed");
    }
  };
  const size_t before = ws.Log.size();
  form.Canvas.Rectangle(1, 2, 3, 4);
  form.Canvas.Rectangle(1, 2, 3, 4);  // the same pixels again
  form.Canvas.Brush.Color = clActiveCaption;
  form.Canvas.Rectangle(1, 2, 3, 4);
  form.Canvas.Rectangle(1, 2, 3, 5);
  form.Canvas.Rectangle(1, 2, 3, 4);  // covers the one before it: not a repeat
  form.Canvas.Pen.Color = clWhite;
  form.Canvas.Rectangle(1, 2, 3, 4);
  failNext = true;
  EXPECT_THROW(form.Canvas.Rectangle(1, 2, 3, 6), std::runtime_error);
  form.Canvas.Rectangle(1, 2, 3, 6);  // the failed one may have left anything
  EXPECT_EQ(
      std::vector<std::string>(ws.Log.begin() + static_cast<std::ptrdiff_t>(before), ws.Log.end()),
      (std::vector<std::string>{
          "Rectangle(1, 2, 3, 4) pen clBlack brush clWhite",
          "Rectangle(1, 2, 3, 4) pen clBlack brush clActiveCaption",
          "Rectangle(1, 2, 3, 5) pen clBlack brush clActiveCaption",
          "Rectangle(1, 2, 3, 4) pen clBlack brush clActiveCaption",
          "Rectangle(1, 2, 3, 4) pen clWhite brush clActiveCaption",
          "Rectangle(1, 2, 3, 6) pen clWhite brush clActiveCaption",
          "Rectangle(1, 2, 3, 6) pen clWhite brush clActiveCaption",
      }));
}

// ProcessMessagesWhenDue takes input once kBusyMessageIntervalMs has passed since the last
// processing, or right after a rectangle was really drawn. The clock starts 16 ms before its
// 32-bit wrap, so the interval is counted across zero.
TEST(UiForms, BusyWorkTakesInputAfterADrawingOrOnceTheIntervalHasPassed) {
  // Each click is waiting once its trigger is logged; the work's steps show when it is taken.
  TScriptedWindowSystem ws({TScriptStep::ClickOn("Ok", "ShowWindow"),
                            TScriptStep::ClickOn("Other", "waiting 1"),
                            TScriptStep::ClickOn("Other", "waiting 2")});
  TApplication app(ws);
  uint32_t now = 0xFFFFFFF0u;  // the interval runs across the clock's wrap
  app.TickCount = [&] { return now; };
  TTestForm form(app, false);
  std::vector<size_t> takenAt;
  form.Other.OnClick = [&] { takenAt.push_back(ws.Log.size()); };
  form.Ok.OnClick = [&] {
    app.ProcessMessages();
    ws.Note("waiting 1");
    now += kBusyMessageIntervalMs - 1;
    app.ProcessMessagesWhenDue();
    EXPECT_TRUE(takenAt.empty());
    now += 1;
    app.ProcessMessagesWhenDue();
    EXPECT_EQ(takenAt.size(), 1u);

    // A new rectangle makes the next call take input at once. The second Other click is not queued
    // yet, because its trigger is noted only after it.
    form.Canvas.Rectangle(1, 2, 3, 4);
    app.ProcessMessagesWhenDue();
    ws.Note("waiting 2");
    form.Canvas.Rectangle(1, 2, 3, 4);  // a repeat draws nothing
    app.ProcessMessagesWhenDue();
    EXPECT_EQ(takenAt.size(), 1u);
    form.Canvas.Rectangle(1, 2, 3, 5);
    app.ProcessMessagesWhenDue();
    EXPECT_EQ(takenAt.size(), 2u);
    app.Terminate();
  };
  app.CreateForm(form);
  app.Run();
  EXPECT_EQ(takenAt.size(), 2u);
}

// In a child process: the request stays recorded for the life of the process.
TEST(UiFormsDeathTest, ATerminationSignalClosesTheMainFormAndIsNoticedInWaits) {
  // The threadsafe style runs the statement in a newly started copy of the test program, so the
  // signal handling and the recorded request stay in that child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Exit code 0 means Run ended through the signal's request: the click's trigger is never logged,
  // so no click came.
  EXPECT_EXIT(
      {
        CatchTerminationRequests();
        TScriptedWindowSystem ws({TScriptStep::ClickOn("Ok", "never logged")});
        TApplication app(ws);
        TTestForm form(app, false);
        app.CreateForm(form);
        std::raise(SIGTERM);  // the process lives on: the signal is a request
        app.Run();
        // Closed by the request itself, not by the scripted window system running out of
        // script ("(script stalled)") or a click.
        const bool closedByRequest =
            app.Terminated() && form.Clicks.empty() &&
            std::none_of(ws.Log.begin(), ws.Log.end(),
                         [](const std::string& line) { return line.rfind("(script", 0) == 0; });
        std::exit(closedByRequest ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace presetup
