/*
 * Plays the dialog's window system on a text console, in two modes chosen by terminal. On a
 * terminal it switches input to raw keys and repaints the whole dialog in place with cursor
 * escapes. Elsewhere (a pipe or file) it reads commands one per line and prints only the rows that
 * changed. CreateWindow supplies the layout, SetText and SetEnabled change it, DrawRectangle
 * records the progress band into barRow_, and Rows turns all of it into keyed rows that Paint
 * compares with printed_. Input goes from ReadInput into inputBytes_, then through ParseInput into
 * pending_ keys or lines_, which NextInput hands out.
 */
#include "platform/ui/console_window_system.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/termination.h"

namespace presetup {
namespace {

// Text columns per pixel: a column stands for 6.5 pixels of the client area.
int Column(int x) {
  // Integer division rounds down: 130 pixels give 260 / 13 = 20 columns.
  return x * 2 / 13;
}

// One character of the progress bar sums up this many pixels of the band.
constexpr int kCellWidth = 10;  // pixels per text cell
constexpr char kCtrlC = '\x03';

// Key by key, no echo, Ctrl-C as a key.
termios RawSettings(const termios& cooked) {
  termios raw = cooked;
  // With ISIG off, Ctrl-C arrives as byte 3 instead of a signal, and TranslateKeys turns it into a
  // Close. IXON off frees Ctrl-S and Ctrl-Q, and ICRNL off keeps Enter as '\r'. VMIN 1 with VTIME
  // 0 makes read return as soon as one byte is there.
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

// Lines not understood in a row after which the input counts as ended: whatever feeds it is not
// talking to this dialog.
constexpr int kMaxUnknownLines = 100;

size_t DisplayWidth(const std::string& utf8) {
  size_t width = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++width;
  return width;
}

std::string Pad(const std::string& utf8, size_t width, char fill = ' ') {
  size_t w = DisplayWidth(utf8);
  // Pads on the right to width columns. A text already that wide or wider comes back unchanged and
  // is never cut.
  return w >= width ? utf8 : utf8 + std::string(width - w, fill);
}

// Word wrap of a Windows-1252 text to lines of at most width characters.
std::vector<std::string> Wrap(const std::string& text, size_t width) {
  // A width of 0 becomes 1. Each byte counts as one character, since Windows-1252 stores one byte
  // per character.
  return WrapText(text, width == 0 ? 1 : static_cast<int>(width),
                  [](const std::string& s) { return static_cast<int>(s.size()); });
}

std::string Lower(std::string s) {
  // Folds only the ASCII capitals, so the command words match in any case.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

std::string Trim(const std::string& s) {
  // Strips spaces, tabs and the '\r' of a CRLF line ending. An all-blank line becomes empty, which
  // TranslateLine reads as Enter.
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string IconMark(unsigned style) {
  // Only the stop and exclamation icons get a mark; any other icon, or none, adds nothing.
  switch (style & MB_ICONMASK) {
    case MB_ICONSTOP:
      return "(x) ";
    case MB_ICONEXCLAMATION:
      return "(!) ";
    default:
      return "";
  }
}

}  // namespace

std::string DisplayText(const std::string& cp1252Text) {
  return EscapeForDisplay(cp1252Text);
}

// Consumes all of bytes. Letters are upper-cased, capitals and digits are kept, CR or LF become
// Enter, Ctrl-C becomes Close, escape sequences are skipped whole, and any other byte is dropped.
void TranslateKeys(std::string& bytes, std::deque<TInput>& out) {
  size_t i = 0;
  while (i < bytes.size()) {
    char c = bytes[i++];
    if (c == kKeyEscape) {
      // A CSI or SS3 sequence: ESC [ params final, or ESC O final.
      if (i < bytes.size() && (bytes[i] == '[' || bytes[i] == 'O')) {
        ++i;
        // Skips the parameter and intermediate bytes (0x20 to 0x3F), then one final byte, so ESC [
        // A from an arrow key is swallowed as three bytes.
        while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x20 &&
               static_cast<unsigned char>(bytes[i]) < 0x40)
          ++i;
        if (i < bytes.size()) ++i;
        continue;
      }
      // A lone ESC, or ESC followed by anything but [ or O, is the Escape key; the next byte is
      // then handled on its own.
      out.push_back({TInputKind::Key, 0, kKeyEscape});
    } else if (c == '\r' || c == '\n') {
      out.push_back({TInputKind::Key, 0, kKeyEnter});
    } else if (c == kCtrlC) {
      out.push_back({TInputKind::Close, 0, 0});
    } else if (c >= 'a' && c <= 'z') {
      out.push_back({TInputKind::Key, 0, static_cast<char>(c - 32)});
    } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      out.push_back({TInputKind::Key, 0, c});
    }
  }
  bytes.clear();
}

TConsoleWindowSystem::TConsoleWindowSystem(int inFd, std::FILE* out, bool terminal)
    : in_(inFd), out_(out), terminal_(terminal) {
  // Raw mode is set only for a terminal whose settings could be read, and saved_ keeps those
  // settings for the destructor and for the handover. rawMode_ stays false if either call fails,
  // so nothing gets restored that was never changed.
  if (terminal_ && tcgetattr(in_, &saved_) == 0) {
    termios raw = RawSettings(saved_);
    if (tcsetattr(in_, TCSANOW, &raw) == 0) rawMode_ = true;
  }
}

TConsoleWindowSystem::~TConsoleWindowSystem() {
  // Shows the cursor again in case SetCursor hid it for the hourglass.
  if (terminal_) std::fputs("\033[?25h", out_);
  std::fflush(out_);
  if (rawMode_) tcsetattr(in_, TCSANOW, &saved_);
}

void TConsoleWindowSystem::ExternalProgramRunning(bool running) {
  // Acts only in raw mode and only on a change of state, so a repeated call with the same value
  // does nothing.
  if (!rawMode_ || running == handedOver_) return;
  handedOver_ = running;
  // Flushes first, so the dialog's output appears before the other program writes to the terminal.
  std::fflush(out_);
  // The setup program gets the terminal as the user had it, and its keys stay its own; Ctrl-C
  // then reaches the program as a termination request.
  if (running) {
    tcsetattr(in_, TCSANOW, &saved_);
  } else {
    termios raw = RawSettings(saved_);
    tcsetattr(in_, TCSANOW, &raw);
  }
}

TControlLayout* TConsoleWindowSystem::Control(int id) {
  for (TControlLayout& c : layout_.Controls)
    if (c.Id == id) return &c;
  return nullptr;
}

const TControlLayout* TConsoleWindowSystem::DefaultButton() const {
  for (const TControlLayout& c : layout_.Controls)
    if (c.Kind == TControlKind::Button && c.Default) return &c;
  return nullptr;
}

const TControlLayout* TConsoleWindowSystem::OtherButton() const {
  for (const TControlLayout& c : layout_.Controls)
    if (c.Kind == TControlKind::Button && !c.Default) return &c;
  return nullptr;
}

void TConsoleWindowSystem::CreateWindow(const TWindowLayout& layout) {
  layout_ = layout;
  created_ = true;
  // One entry per pixel column of the client area: 0 means untouched, and anything else is a
  // colour plus one, so no colour can be mistaken for untouched.
  barRow_.assign(static_cast<size_t>(layout.ClientWidth > 0 ? layout.ClientWidth : 0), 0);
}

void TConsoleWindowSystem::ShowWindow() {
  shown_ = true;
  Paint(true);
}

void TConsoleWindowSystem::DestroyWindow() {
  // A last unforced paint lets changed rows out before the window goes.
  if (shown_) Paint(false);
  shown_ = false;
  created_ = false;
}

void TConsoleWindowSystem::SetText(int control, const std::string& text) {
  // Control 0 stands for the window itself and sets the caption.
  if (control == 0) {
    layout_.Caption = text;
  } else if (TControlLayout* c = Control(control)) {
    c->Caption = text;
  }
}

void TConsoleWindowSystem::SetEnabled(int control, bool enabled) {
  if (TControlLayout* c = Control(control)) c->Enabled = enabled;
}

void TConsoleWindowSystem::DrawRectangle(const TRect& r, TColor pen, TColor brush) {
  const TRect& band = layout_.ProgressBand;
  // Only the single pixel row through the band's middle is recorded. An empty band or rectangle,
  // or a rectangle that misses that row, leaves barRow_ as it is.
  if (band.Right <= band.Left || band.Bottom <= band.Top) return;
  // What the rectangle leaves on a row through the middle of the band.
  const int rowY = (band.Top + band.Bottom) / 2;
  if (r.Right <= r.Left || r.Bottom <= r.Top || rowY < r.Top || rowY >= r.Bottom) return;
  const int width = static_cast<int>(barRow_.size());
  // On the rectangle's top or bottom row every pixel takes the pen; on other rows only the left
  // and right edges do, and the inside takes the brush. A band from 10 to 20 gives rowY 15, and a
  // rectangle from 12 to 16 has 15 as its bottom row, so all of it takes the pen.
  const bool edgeRow = rowY == r.Top || rowY == r.Bottom - 1;
  // Clipped to the client width, while the edge test still uses the unclipped sides.
  const int from = r.Left < 0 ? 0 : r.Left;
  const int to = r.Right > width ? width : r.Right;
  for (int x = from; x < to; ++x) {
    TColor c = (edgeRow || x == r.Left || x == r.Right - 1) ? pen : brush;
    barRow_[static_cast<size_t>(x)] = uint64_t{c} + 1;
  }
}

void TConsoleWindowSystem::SetCursor(TCursor cursor) {
  // The escapes that hide the cursor (hourglass) or show it go only to a terminal.
  if (!terminal_) return;
  std::fputs(cursor == TCursor::crHourGlass ? "\033[?25l" : "\033[?25h", out_);
  std::fflush(out_);
}

std::string TConsoleWindowSystem::RenderBar() const {
  const int width = static_cast<int>(barRow_.size());
  const int barLeft = std::max(layout_.ProgressBand.Left, 0);
  const int barRight = std::min(layout_.ProgressBand.Right, width);  // exclusive
  bool painted = false;
  for (int x = barLeft; x < barRight; ++x)
    if (barRow_[static_cast<size_t>(x)] != 0) painted = true;
  // With no painted pixel in the band there is no bar row at all.
  if (!painted) return "";
  std::string bar = "[";
  // One character per 10 pixels, while a full cell still fits. A 105-pixel band gives ten cells,
  // the last one covering 15 pixels.
  for (int left = barLeft; left + kCellWidth <= barRight; left += kCellWidth) {
    // The last cell takes the band's last pixel as well.
    int right = left + 2 * kCellWidth > barRight ? barRight : left + kCellWidth;
    int filled = 0;
    for (int x = left; x < right; ++x) {
      uint64_t p = barRow_[static_cast<size_t>(x)];
      if (p != 0 && p != uint64_t{clWhite} + 1) ++filled;
    }
    // A cell is '#' when at least half its pixels are painted in any colour but white; the
    // 15-pixel last cell needs 8.
    bar += 2 * filled >= right - left ? '#' : '.';
  }
  return bar + "]";
}

std::vector<TConsoleWindowSystem::TRow> TConsoleWindowSystem::Rows() const {
  // The inner width in columns, taken from the client width in pixels.
  const size_t inner = static_cast<size_t>(Column(layout_.ClientWidth));
  auto framed = [&](const std::string& utf8) { return "| " + Pad(utf8, inner) + " |"; };
  std::vector<TRow> rows;
  // With caption Setup and inner width 20, "+- Setup " is padded with dashes to 23 columns, and
  // the '+' makes 24, as wide as a framed row (2 + 20 + 2).
  std::string top = "+- " + DisplayText(layout_.Caption) + " ";
  rows.push_back({"caption", Pad(top, inner + 3, '-') + "+"});
  for (const TControlLayout& c : layout_.Controls) {
    if (c.Kind != TControlKind::Label) continue;
    std::string indent(static_cast<size_t>(Column(c.Left)), ' ');
    std::vector<std::string> lines = Wrap(c.Caption, static_cast<size_t>(Column(c.Width)));
    // An empty label still takes one row.
    if (lines.empty()) lines.emplace_back();
    for (size_t i = 0; i < lines.size(); ++i)
      rows.push_back({c.Name + "." + std::to_string(i), framed(indent + DisplayText(lines[i]))});
  }
  std::string bar = RenderBar();
  if (!bar.empty()) {
    const int indent = Column(std::max(layout_.ProgressBand.Left, 0));
    rows.push_back({"bar", framed(std::string(static_cast<size_t>(indent), ' ') + bar)});
  }
  std::string buttons;
  for (const TControlLayout& c : layout_.Controls) {
    if (c.Kind != TControlKind::Button) continue;
    std::string face = DisplayText(StripAccelerator(c.Caption));
    face = c.Enabled ? "[ " + face + " ]" : "( " + face + " )";
    // Centred under the button's middle, but never over the previous button; a caption wider
    // than the window just runs on.
    const auto centre = static_cast<int64_t>(Column(c.Left + c.Width / 2));
    // A button centred at column 30 with face [ OK ] (6 wide) starts at 27. If the earlier buttons
    // already fill 28 columns, it starts at 29, one space after them.
    int64_t at = centre - static_cast<int64_t>(DisplayWidth(face) / 2);
    const auto used = static_cast<int64_t>(DisplayWidth(buttons)) + (buttons.empty() ? 0 : 1);
    if (at < used) at = used;
    buttons = Pad(buttons, static_cast<size_t>(at)) + face;
  }
  rows.push_back({"buttons", framed(buttons)});
  // The bottom line is as wide as the framed rows.
  rows.push_back({"bottom", "+" + std::string(inner + 2, '-') + "+"});
  return rows;
}

std::vector<std::string> TConsoleWindowSystem::Render() const {
  std::vector<std::string> lines;
  // The same rows as Paint uses, without their keys.
  for (const TRow& row : Rows()) lines.push_back(row.Text);
  return lines;
}

void TConsoleWindowSystem::Paint(bool force) {
  if (!shown_) return;
  std::vector<TRow> rows = Rows();
  if (terminal_) {
    // The hint names the default button with its key and adds every other button that has an
    // accelerator. With several default buttons, the last one wins.
    std::string hint = "Enter";
    for (const TControlLayout& c : layout_.Controls) {
      if (c.Kind != TControlKind::Button) continue;
      char key = AcceleratorOf(c.Caption);
      std::string name = DisplayText(StripAccelerator(c.Caption));
      if (c.Default) hint = "Enter" + (key ? "/" + std::string(1, key) : "") + ": " + name;
    }
    for (const TControlLayout& c : layout_.Controls) {
      char key = AcceleratorOf(c.Caption);
      if (c.Kind == TControlKind::Button && !c.Default && key)
        hint += "   " + std::string(1, key) + ": " + DisplayText(StripAccelerator(c.Caption));
    }
    rows.push_back({"hint", hint + "   Ctrl-C: close"});
    // A repaint is needed when forced, when the row count changed, or when a row's key is new or
    // its text differs.
    bool changed = force || rows.size() != printed_.size();
    for (const TRow& row : rows) {
      auto it = printed_.find(row.Key);
      if (it == printed_.end() || it->second != row.Text) changed = true;
    }
    if (!changed) return;
    // ESC[nF moves the cursor to the start of the line n lines up and ESC[J erases from there
    // down, so the old dialog is overwritten in place.
    if (paintedLines_ > 0) std::fprintf(out_, "\033[%zuF\033[J", paintedLines_);
    printed_.clear();
    for (const TRow& row : rows) {
      std::fprintf(out_, "%s\n", row.Text.c_str());
      printed_[row.Key] = row.Text;
    }
    paintedLines_ = rows.size();
  } else {
    // A forced paint prints every row and the usage line. Otherwise only new or changed rows are
    // printed, and never the frame lines, so a log shows only changes.
    if (force) {
      printed_.clear();
      for (const TRow& row : rows) std::fprintf(out_, "%s\n", row.Text.c_str());
      std::fputs("(type ok, cancel, enter, esc, close or key <letter>, one per line)\n", out_);
    } else {
      for (const TRow& row : rows) {
        auto it = printed_.find(row.Key);
        if (it != printed_.end() && it->second == row.Text) continue;
        if (row.Key == "caption" || row.Key == "bottom") continue;
        std::fprintf(out_, "%s\n", row.Text.c_str());
      }
    }
    // Rows left out above are still recorded, so they are not printed again later.
    for (const TRow& row : rows) printed_[row.Key] = row.Text;
  }
  std::fflush(out_);
}

void TConsoleWindowSystem::ReadInput(int timeoutMs) {
  // Once input has ended, or while another program holds the terminal, nothing is read; Pause
  // takes the wait instead.
  if (inputEnded_ || handedOver_) {
    Pause(timeoutMs);
    return;
  }
  pollfd pfd{in_, POLLIN, 0};
  // A timeout of 0 only checks. A negative one waits until input arrives or a signal interrupts
  // poll, and then the call returns with nothing.
  int ready = poll(&pfd, 1, timeoutMs);
  if (ready <= 0) return;
  char buf[256];
  ssize_t got = read(in_, buf, sizeof buf);
  // An interrupted or not-ready read is not the end. A read of 0 (end of file) or any other error
  // ends input for good, and ParseInput runs once more so a last line without its newline is kept.
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {
    inputEnded_ = true;
    ParseInput();
    return;
  }
  inputBytes_.append(buf, static_cast<size_t>(got));
  ParseInput();
}

void TConsoleWindowSystem::ParseInput() {
  if (terminal_) {
    TranslateKeys(inputBytes_, pending_);
    return;
  }
  // Lines are split on '\n' only; Trim later removes a trailing '\r'.
  for (size_t end; (end = inputBytes_.find('\n')) != std::string::npos;) {
    lines_.push_back(inputBytes_.substr(0, end));
    inputBytes_.erase(0, end + 1);
  }
  if (inputEnded_ && !inputBytes_.empty()) {  // a last line without its newline
    lines_.push_back(inputBytes_);
    inputBytes_.clear();
  }
}

bool TConsoleWindowSystem::TranslateLine(const std::string& raw, TInput& input) {
  std::string line = Trim(raw);
  // word is lower-cased for matching, while line keeps its case for the key form.
  std::string word = Lower(line);
  const TControlLayout* button = nullptr;
  if (word.empty() || word == "enter") {
    // An empty line is the Enter key, as in the terminal.
    input = {TInputKind::Key, 0, kKeyEnter};
    return true;
  } else if (word == "ok" || word == "y" || word == "yes") {
    // ok and yes click the default button, cancel and no the first non-default one. Without such a
    // button the line ends in the unknown message.
    button = DefaultButton();
  } else if (word == "cancel" || word == "n" || word == "no") {
    button = OtherButton();
  } else if (word == "esc") {
    input = {TInputKind::Key, 0, kKeyEscape};
    return true;
  } else if (word == "close") {
    input = {TInputKind::Close, 0, 0};
    return true;
  } else if (word.size() == 5 && word.compare(0, 4, "key ") == 0) {
    char key = line[4];
    input = {TInputKind::Key, 0, (key >= 'a' && key <= 'z') ? static_cast<char>(key - 32) : key};
    return true;
  }
  if (button) {
    input = {TInputKind::Click, button->Id, 0};
    return true;
  }
  std::fprintf(out_, "unknown input \"%s\" (type ok, cancel, enter, esc, close or key <letter>)\n",
               DisplayText(line).c_str());
  std::fflush(out_);
  return false;
}

bool TConsoleWindowSystem::NextInput(TInput& input) {
  if (terminal_) {
    if (pending_.empty()) return false;
    input = pending_.front();
    pending_.pop_front();
    return true;
  }
  // Lines are translated one at a time; a line not understood is counted and skipped.
  while (!lines_.empty()) {
    std::string line = lines_.front();
    lines_.pop_front();
    if (TranslateLine(line, input)) {
      unknownLines_ = 0;
      return true;
    }
    // The 100th unknown line in a row ends input and is answered as a Close; any understood line
    // resets the count.
    if (++unknownLines_ >= kMaxUnknownLines) {
      // Closed as at the end of input; nothing after this is read.
      std::fprintf(out_, "%d lines in a row not understood: closing\n", kMaxUnknownLines);
      std::fflush(out_);
      lines_.clear();
      inputBytes_.clear();
      inputEnded_ = true;
      input = {TInputKind::Close, 0, 0};
      return true;
    }
  }
  // The Close that WaitInput queues comes only after every remaining line has been handed out, and
  // only once.
  if (closePending_) {
    closePending_ = false;
    input = {TInputKind::Close, 0, 0};
    return true;
  }
  return false;
}

bool TConsoleWindowSystem::InputWaiting() const {
  return !pending_.empty() || !lines_.empty() || closePending_;
}

bool TConsoleWindowSystem::PeekInput(TInput& input) {
  Paint(false);
  // One read between two waits: input that never stops coming (`yes |`) cannot keep the
  // program processing messages for ever.
  if (!InputWaiting() && !readSinceWait_) {
    readSinceWait_ = true;
    // ReadInput(0) only polls, it does not wait.
    ReadInput(0);
  }
  return NextInput(input);
}

void TConsoleWindowSystem::WaitInput(int timeoutMs) {
  Paint(false);
  // Renews the one read that PeekInput may do before the next wait.
  readSinceWait_ = false;
  if (InputWaiting()) return;
  // Only a wait without a timeout turns ended input into a Close. With a timeout the call goes on
  // to ReadInput, which then only pauses.
  if (inputEnded_ && timeoutMs < 0) {
    // Nothing will ever arrive: close the window rather than wait for ever.
    if (terminal_) {
      pending_.push_back({TInputKind::Close, 0, 0});
    } else {
      closePending_ = true;
    }
    return;
  }
  ReadInput(timeoutMs);
}

void TConsoleWindowSystem::AwaitAnswer() {
  for (;;) {
    if (terminal_) {
      // Keys before the answering one are discarded with it; keys after it stay for the dialog.
      for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        // Enter, Esc, O (the button's letter) or Ctrl-C answer the box; other keys are dropped.
        bool answers = it->Kind == TInputKind::Close ||
                       (it->Kind == TInputKind::Key &&
                        (it->Key == kKeyEnter || it->Key == kKeyEscape || it->Key == 'O'));
        if (answers) {
          pending_.erase(pending_.begin(), it + 1);
          return;
        }
      }
      // No key answered the box, so all of them are dropped.
      pending_.clear();
    } else if (!lines_.empty()) {
      // Any line answers the box, an empty one included.
      lines_.pop_front();
      return;
    }
    // Ended input or a termination request ends the wait without an answer, so the box does not
    // hold up a closing program.
    if (inputEnded_ || TerminationRequested()) return;
    ReadInput(-1);
  }
}

int TConsoleWindowSystem::MessageBox(const std::string& text, const std::string& caption,
                                     unsigned style) {
  Paint(false);
  std::string body = IconMark(style) + text;
  // The body, icon mark included, wraps at 60 characters. The box is as wide as its widest line or
  // the caption plus two, and at least 8.
  std::vector<std::string> lines = Wrap(body, 60);
  size_t width = DisplayWidth(DisplayText(caption)) + 2;
  std::vector<std::string> shown;
  for (const std::string& line : lines) {
    shown.push_back(DisplayText(line));
    if (DisplayWidth(shown.back()) > width) width = DisplayWidth(shown.back());
  }
  if (width < 8) width = 8;
  std::string top = "+- " + DisplayText(caption) + " ";
  std::fprintf(out_, "%s+\n", Pad(top, width + 3, '-').c_str());
  for (const std::string& line : shown) std::fprintf(out_, "| %s |\n", Pad(line, width).c_str());
  std::string ok = "[ OK ]";
  // Centres the button: a width of 20 puts 7 spaces before [ OK ].
  std::fprintf(out_, "| %s |\n",
               Pad(std::string((width - ok.size()) / 2, ' ') + ok, width).c_str());
  std::fprintf(out_, "+%s+\n", std::string(width + 2, '-').c_str());
  std::fflush(out_);
  AwaitAnswer();
  if (terminal_) {
    // The dialog is painted anew below the box.
    paintedLines_ = 0;
    Paint(true);
  }
  // Only OK is offered, so IDOK is returned whatever answered the box, a Close included.
  return IDOK;
}

}  // namespace presetup
