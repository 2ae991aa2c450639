/*
 * Turns each window operation into one log line through Record, which also hands the line to
 * OnLogged. Script steps are released by StepReady once a line beginning with the step's After has
 * been logged since the previous delivery. PeekInput hands out a queued close first, then the next
 * ready step. WaitInput counts every wait and runs OnIdle on timed ones. An untimed wait with
 * nothing deliverable logs why and queues a close, so the program's loop ends.
 */
#include "tests/support/scripted_window_system.h"

#include <cstdio>
#include <stdexcept>

namespace presetup {

// Three colours are named. Any other is printed as zero-padded hex of at least six digits.
std::string ColorName(TColor color) {
  switch (color) {
    case clBlack:
      return "clBlack";
    case clWhite:
      return "clWhite";
    case clActiveCaption:
      return "clActiveCaption";
    default: {
      char buf[16];
      std::snprintf(buf, sizeof buf, "0x%06X", static_cast<unsigned>(color));
      return buf;
    }
  }
}

TScriptedWindowSystem::TScriptedWindowSystem(std::vector<TScriptStep> script)
    : script_(std::move(script)) {}

// The line is stored before OnLogged runs, so a hook that throws still leaves its line in the log.
void TScriptedWindowSystem::Record(const std::string& line) {
  Log.push_back(line);
  if (OnLogged) OnLogged(line);
}

std::vector<std::string> TScriptedWindowSystem::LogFrom(const std::string& from) const {
  // rfind(from, 0) is a prefix test. An empty from matches the first line, so the whole log is
  // returned. No match gives an empty result.
  for (size_t i = 0; i < Log.size(); ++i)
    if (Log[i].rfind(from, 0) == 0)
      return {Log.begin() + static_cast<std::ptrdiff_t>(i), Log.end()};
  return {};
}

std::string TScriptedWindowSystem::NameOf(int control) const {
  // Id 0 names the window itself. An unknown id becomes "?" and the number rather than failing.
  if (control == 0) return layout_.Name;
  for (const TControlLayout& c : layout_.Controls)
    if (c.Id == control) return c.Name;
  return "?" + std::to_string(control);
}

int TScriptedWindowSystem::IdOf(const std::string& name) const {
  for (const TControlLayout& c : layout_.Controls)
    if (c.Name == name) return c.Id;
  // A Click step naming no control delivers this -1 as its control id.
  return -1;
}

void TScriptedWindowSystem::CreateWindow(const TWindowLayout& layout) {
  // Kept so that later NameOf and IdOf calls resolve against it.
  layout_ = layout;
  Record("CreateWindow " + layout.Name + " \"" + layout.Caption + "\"");
}

void TScriptedWindowSystem::ShowWindow() {
  Record("ShowWindow " + layout_.Name);
}

void TScriptedWindowSystem::DestroyWindow() {
  Record("DestroyWindow " + layout_.Name);
}

void TScriptedWindowSystem::SetText(int control, const std::string& text) {
  Record(NameOf(control) + ".Caption := \"" + text + "\"");
}

void TScriptedWindowSystem::SetEnabled(int control, bool enabled) {
  Record(NameOf(control) + ".Enabled := " + (enabled ? "True" : "False"));
}

void TScriptedWindowSystem::DrawRectangle(const TRect& r, TColor pen, TColor brush) {
  Record("Rectangle(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " +
         std::to_string(r.Right) + ", " + std::to_string(r.Bottom) + ") pen " + ColorName(pen) +
         " brush " + ColorName(brush));
}

void TScriptedWindowSystem::SetCursor(TCursor cursor) {
  Record(std::string("Screen.Cursor := ") +
         (cursor == TCursor::crHourGlass ? "crHourGlass" : "crDefault"));
}

int TScriptedWindowSystem::MessageBox(const std::string& text, const std::string& caption,
                                      unsigned style) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%02X", style);
  Record("MessageBox(\"" + text + "\", \"" + caption + "\", " + buf + ")");
  return MessageBoxResult;
}

bool TScriptedWindowSystem::StepReady() const {
  if (next_ >= script_.size()) return false;
  const std::string& after = script_[next_].After;
  if (after.empty()) return true;
  // The search starts at searchFrom_, so a trigger logged before the previous step was delivered
  // never counts.
  for (size_t i = searchFrom_; i < Log.size(); ++i)
    if (Log[i].rfind(after, 0) == 0) return true;
  return false;
}

bool TScriptedWindowSystem::PeekInput(TInput& input) {
  if (closeQueued_) {
    closeQueued_ = false;
    input = TInput{TInputKind::Close, 0, 0};
    Record("> Close");
    return true;
  }
  if (!StepReady()) return false;
  const TScriptStep& step = script_[next_++];
  // Set before this delivery's own Record, so the "> ..." line it logs can itself trigger the next
  // step.
  searchFrom_ = Log.size();
  switch (step.Kind) {
    case TScriptStep::Click:
      input = TInput{TInputKind::Click, IdOf(step.Control), 0};
      Record("> Click " + step.Control);
      break;
    case TScriptStep::Key: {
      input = TInput{TInputKind::Key, 0, step.KeyCode};
      // Enter and Esc are named. Any other key is logged as its character.
      std::string name = step.KeyCode == kKeyEnter    ? "Enter"
                         : step.KeyCode == kKeyEscape ? "Esc"
                                                      : std::string(1, step.KeyCode);
      Record("> Key " + name);
      break;
    }
    case TScriptStep::Close:
      input = TInput{TInputKind::Close, 0, 0};
      Record("> Close");
      break;
  }
  return true;
}

void TScriptedWindowSystem::WaitInput(int timeoutMs) {
  // Timed and untimed waits both count. Going past MaxIdle throws instead of letting a test loop
  // forever.
  if (++IdleCount > MaxIdle)
    throw std::runtime_error("scripted window system: the program keeps waiting");
  // Timed waits only advance time through OnIdle and never close the window.
  if (timeoutMs >= 0) {
    if (OnIdle) OnIdle();
    return;
  }
  if (StepReady() || closeQueued_) return;
  // "(script stalled)" means steps remain whose trigger never appeared. The queued close is
  // delivered by the next PeekInput before any step.
  Record(next_ < script_.size() ? "(script stalled)" : "(script ended)");
  closeQueued_ = true;
}

}  // namespace presetup
