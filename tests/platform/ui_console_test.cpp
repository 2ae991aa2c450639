#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ui/console_window_system.h"

namespace presetup {
namespace {

// The dialog of the PreSetup program, as the console draws it.
TWindowLayout DialogLayout() {
  TWindowLayout layout;
  layout.Name = "Form1";
  layout.Caption = "Preparing";
  layout.ClientWidth = 325;
  layout.ClientHeight = 107;
  layout.Controls = {
      {1, "Button1", TControlKind::Button, 71, 71, 89, 27, "O&k", true, true, false},
      {2, "Label1", TControlKind::Label, 24, 10, 278, 28, "", true, false, false},
      {3, "Button2", TControlKind::Button, 167, 71, 89, 27, "Can&cel", true, false, false}};
  layout.ProgressBand = {23, 45, 304, 60};
  return layout;
}

// A console window system reading from a pipe and writing into memory.
class ConsoleFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    out_ = open_memstream(&buffer_, &size_);
    ws_ = std::make_unique<TConsoleWindowSystem>(fds_[0], out_, false);
    ws_->CreateWindow(DialogLayout());
  }
  void TearDown() override {
    ws_.reset();
    std::fclose(out_);
    std::free(buffer_);
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  void Type(const std::string& text) {
    ASSERT_EQ(write(fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void EndInput() {
    close(fds_[1]);
    fds_[1] = -1;
  }
  std::string Output() {
    std::fflush(out_);
    return std::string(buffer_, size_);
  }
  std::vector<TInput> AllInput() {
    std::vector<TInput> inputs;
    TInput input;
    while (ws_->PeekInput(input)) inputs.push_back(input);
    return inputs;
  }

  int fds_[2] = {-1, -1};
  std::FILE* out_ = nullptr;
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::unique_ptr<TConsoleWindowSystem> ws_;
};

TEST_F(ConsoleFixture, ProgressBarFollowsThePixelGeometry) {
  EXPECT_EQ(ws_->RenderBar(), "");
  ws_->DrawRectangle({23, 45, 304, 60}, clBlack, clWhite);
  EXPECT_EQ(ws_->RenderBar(), "[" + std::string(28, '.') + "]");
  // Fills of 24..90 cover 66 pixels: six cells and most of the seventh.
  ws_->DrawRectangle({24, 45, 90, 60}, clBlack, clActiveCaption);
  EXPECT_EQ(ws_->RenderBar(), "[" + std::string(7, '#') + std::string(21, '.') + "]");
  ws_->DrawRectangle({24, 45, 116, 60}, clBlack, clActiveCaption);
  EXPECT_EQ(ws_->RenderBar(), "[" + std::string(9, '#') + std::string(19, '.') + "]");
  // Rectangles outside the bar's row, degenerate or far beyond the window change nothing odd.
  ws_->DrawRectangle({0, 0, 325, 40}, clBlack, clActiveCaption);
  ws_->DrawRectangle({300, 45, 100, 60}, clBlack, clActiveCaption);
  EXPECT_EQ(ws_->RenderBar(), "[" + std::string(9, '#') + std::string(19, '.') + "]");
  ws_->DrawRectangle({24, 45, 1000000, 60}, clBlack, clActiveCaption);
  EXPECT_EQ(ws_->RenderBar(), "[" + std::string(28, '#') + "]");
}

TEST_F(ConsoleFixture, ProgressBarLiesWhereTheLayoutPutsIt) {
  // A band of 50 pixels lower down: five cells, and the old band's row shows nothing.
  TWindowLayout layout = DialogLayout();
  layout.ProgressBand = {100, 80, 150, 90};
  ws_->CreateWindow(layout);
  ws_->DrawRectangle({23, 45, 304, 60}, clBlack, clActiveCaption);
  EXPECT_EQ(ws_->RenderBar(), "");
  ws_->DrawRectangle({100, 80, 150, 90}, clBlack, clWhite);
  ws_->DrawRectangle({101, 80, 120, 90}, clBlack, clActiveCaption);
  EXPECT_EQ(ws_->RenderBar(), "[##...]");
  // Without a band nothing the program draws becomes a bar.
  layout.ProgressBand = {};
  ws_->CreateWindow(layout);
  ws_->DrawRectangle({0, 0, 325, 107}, clBlack, clActiveCaption);
  EXPECT_EQ(ws_->RenderBar(), "");
}

TEST_F(ConsoleFixture, LinesAreReadAsDialogInput) {
  ws_->ShowWindow();
  Type("ok\nCancel\n  enter \nesc\nclose\nkey c\nbogus\n\ny\nYES\nn\nno\n");
  std::vector<TInput> inputs = AllInput();
  const struct {
    TInputKind kind;
    int control;
    char key;
  } expected[] = {{TInputKind::Click, 1, 0},       {TInputKind::Click, 3, 0},
                  {TInputKind::Key, 0, kKeyEnter}, {TInputKind::Key, 0, kKeyEscape},
                  {TInputKind::Close, 0, 0},       {TInputKind::Key, 0, 'C'},
                  {TInputKind::Key, 0, kKeyEnter},  // the empty line
                  {TInputKind::Click, 1, 0},       {TInputKind::Click, 1, 0},
                  {TInputKind::Click, 3, 0},       {TInputKind::Click, 3, 0}};
  ASSERT_EQ(inputs.size(), std::size(expected));
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_EQ(inputs[i].Kind, expected[i].kind) << i;
    EXPECT_EQ(inputs[i].Control, expected[i].control) << i;
    EXPECT_EQ(inputs[i].Key, expected[i].key) << i;
  }
  EXPECT_NE(Output().find("unknown input \"bogus\""), std::string::npos);
}

TEST_F(ConsoleFixture, AHundredLinesNotUnderstoodInARowCloseTheWindow) {
  ws_->ShowWindow();
  std::string input;
  for (int i = 0; i < 99; ++i) input += "bogus\n";
  input += "ok\n";  // understood: the count starts again
  for (int i = 0; i < 100; ++i) input += "bogus\n";
  input += "ok\n";  // never read: the input counts as ended
  Type(input);
  std::vector<TInput> inputs;
  TInput in;
  for (int turn = 0; turn < 100; ++turn) {
    while (ws_->PeekInput(in)) inputs.push_back(in);
    ws_->WaitInput(0);
  }
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(inputs[0].Kind, TInputKind::Click);
  EXPECT_EQ(inputs[1].Kind, TInputKind::Close);
  EXPECT_NE(Output().find("100 lines in a row not understood"), std::string::npos);
  // Boxes are answered at once from now on, as at the end of input.
  EXPECT_EQ(ws_->MessageBox("Gone", "Setup", MB_OK), IDOK);
}

TEST_F(ConsoleFixture, InputThatKeepsComingIsReadOnceBetweenTwoWaits) {
  ws_->ShowWindow();
  std::string input;
  for (int i = 0; i < 1000; ++i) input += "y\n";
  Type(input);
  // Processing the pending messages ends although more input is there.
  const size_t first = AllInput().size();
  EXPECT_GT(first, 0u);
  EXPECT_LT(first, 1000u);
  size_t total = first;
  for (int turn = 0; turn < 1000 && total < 1000; ++turn) {
    ws_->WaitInput(0);
    total += AllInput().size();
  }
  EXPECT_EQ(total, 1000u);
}

TEST_F(ConsoleFixture, EndOfInputClosesOnlyAnIdleProgram) {
  ws_->ShowWindow();
  EndInput();
  TInput input;
  EXPECT_FALSE(ws_->PeekInput(input));
  ws_->WaitInput(20);  // a polling loop's pause: sleeps, closes nothing
  EXPECT_FALSE(ws_->PeekInput(input));
  ws_->WaitInput(-1);
  ASSERT_TRUE(ws_->PeekInput(input));
  EXPECT_TRUE(input.Kind == TInputKind::Close);
}

TEST_F(ConsoleFixture, AMessageBoxTakesOneLineEvenAnEmptyOne) {
  ws_->ShowWindow();
  Type("\nok\n");
  EXPECT_EQ(ws_->MessageBox("File corrupted! Try download again!", "Invalid file", MB_OK), IDOK);
  std::vector<TInput> inputs = AllInput();
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_TRUE(inputs[0].Kind == TInputKind::Click && inputs[0].Control == 1);
  EXPECT_NE(Output().find("| File corrupted! Try download again! |"), std::string::npos);
  EndInput();
  EXPECT_EQ(ws_->MessageBox("Gone", "Setup", MB_ICONEXCLAMATION), IDOK);  // answered at once
  EXPECT_NE(Output().find("(!) Gone"), std::string::npos);
}

TEST_F(ConsoleFixture, AMessageBoxShowsItsWholeTextWrapped) {
  // The longest texts a payload carries, with the error code appended; one without spaces.
  std::string words;
  while (words.size() < 255) words += "launching ";
  words.resize(255);
  EndInput();  // boxes are answered at once
  for (const std::string& prefix : {words, std::string(255, 'W')}) {
    const std::string text = prefix + "12";
    const size_t before = Output().size();
    ws_->MessageBox(text, "Setup", MB_OK);
    // The box's rows, frame taken off and joined, hold every character of the text.
    std::string shown, rows = Output().substr(before);
    for (size_t at = 0; (at = rows.find("| ", at)) != std::string::npos;) {
      const size_t end = rows.find(" |\n", at);
      ASSERT_NE(end, std::string::npos);
      std::string row = rows.substr(at + 2, end - at - 2);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      if (row.find("[ OK ]") == std::string::npos) shown += row;
      at = end;
    }
    std::string compact = text;
    compact.erase(std::remove(compact.begin(), compact.end(), ' '), compact.end());
    shown.erase(std::remove(shown.begin(), shown.end(), ' '), shown.end());
    EXPECT_EQ(shown, compact);
    for (size_t at = 0, end; (end = rows.find('\n', at)) != std::string::npos; at = end + 1)
      EXPECT_LE(end - at, 66u) << "a row wider than the box";
  }
}

TEST_F(ConsoleFixture, TextsAreShownAsUtf8AndOnlyChangedRowsArePrintedAgain) {
  ws_->SetText(0, "Pr\xE9paration");
  ws_->SetText(2,
               "Gr\xFC\xDF"
               "e\x01");
  ws_->ShowWindow();
  std::string shown = Output();
  EXPECT_NE(shown.find("+- Pr\xC3\xA9paration -"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Gr\xC3\xBC\xC3\x9F"
                       "e\\x01"),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("[ Ok ]"), std::string::npos);
  ws_->SetEnabled(1, false);
  TInput input;
  ws_->PeekInput(input);
  std::string after = Output().substr(shown.size());
  EXPECT_NE(after.find("( Ok )"), std::string::npos);
  EXPECT_EQ(after.find("Gr"), std::string::npos) << after;  // the label did not change
  ws_->PeekInput(input);
  EXPECT_EQ(Output().size(), shown.size() + after.size());
}

TEST_F(ConsoleFixture, TextsOfAnyLengthAreDrawn) {
  // Payload texts reach 255 characters: the cancel button's caption, the label, the caption.
  const std::string longText(255, 'w');
  ws_->SetText(0, longText);
  ws_->SetText(2, longText);
  ws_->SetText(3, longText);
  ws_->SetText(1, "");
  ws_->ShowWindow();
  std::vector<std::string> rows = ws_->Render();
  ASSERT_GE(rows.size(), 4u);
  EXPECT_NE(rows.front().find(longText), std::string::npos);
  EXPECT_NE(rows[rows.size() - 2].find("[ " + longText + " ]"), std::string::npos);
  EXPECT_NE(rows[rows.size() - 2].find("[  ]"), std::string::npos);
  EXPECT_GT(rows.size(), 8u);  // the label wrapped to several rows
  EndInput();
  EXPECT_EQ(ws_->MessageBox(longText + " " + longText, longText, MB_ICONSTOP), IDOK);
}

TEST(ConsoleKeys, TerminalKeysBecomeDialogInput) {
  std::string bytes = std::string("\rk\x1b[AC\x1b") + "\x03\n7?";
  std::deque<TInput> inputs;
  TranslateKeys(bytes, inputs);
  EXPECT_TRUE(bytes.empty());
  ASSERT_EQ(inputs.size(), 7u);
  EXPECT_EQ(inputs[0].Key, kKeyEnter);
  EXPECT_EQ(inputs[1].Key, 'K');
  EXPECT_EQ(inputs[2].Key, 'C');  // the arrow key's sequence was dropped
  EXPECT_EQ(inputs[3].Key, kKeyEscape);
  EXPECT_TRUE(inputs[4].Kind == TInputKind::Close);
  EXPECT_EQ(inputs[5].Key, kKeyEnter);
  EXPECT_EQ(inputs[6].Key, '7');
}

}  // namespace
}  // namespace presetup

namespace presetup {
namespace {

bool Canonical(int fd) {
  termios t{};
  return tcgetattr(fd, &t) == 0 && (t.c_lflag & ICANON) != 0;
}

// On a terminal the dialog reads key by key; while a started program runs, the terminal and its
// keys are that program's, and Ctrl-C becomes the system-menu Close.
TEST(ConsoleTerminal, HandsTheTerminalToAStartedProgram) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  char* buffer = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  {
    TConsoleWindowSystem ws(slave, out, true);
    ws.CreateWindow(DialogLayout());
    EXPECT_FALSE(Canonical(slave));

    ws.ExternalProgramRunning(true);
    EXPECT_TRUE(Canonical(slave));
    ASSERT_EQ(write(master, "y\n", 2), 2);
    TInput input;
    EXPECT_FALSE(ws.PeekInput(input));  // the line stays for the started program
    char line[4] = {};
    EXPECT_EQ(read(slave, line, sizeof line), 2);
    EXPECT_EQ(line[0], 'y');

    ws.ExternalProgramRunning(false);
    EXPECT_FALSE(Canonical(slave));
  }
  EXPECT_TRUE(Canonical(slave));  // the user's settings come back at the end
  std::fclose(out);
  std::free(buffer);
  close(slave);
  close(master);
}

}  // namespace
}  // namespace presetup
