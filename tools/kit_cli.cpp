/*
 * Holds what the commands share. Report turns an exception into an exit code and prints one
 * escaped line on stderr. TOptions matches arguments against TOptionDef entries and keeps a map
 * keyed by long name plus the positional arguments. IntValue and KeyOption both parse through
 * ParseInt32. WriteFileAtomically wraps TReplacementFile, and TProgressBar redraws one line on
 * stderr.
 */
#include "tools/kit_cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "compress/exceptions.h"
#include "platform/codepage.h"
#include "platform/host_files.h"
#include "platform/replacement_file.h"

namespace presetup::kit {

// UsageError is checked first and the I/O types next. Any other exception, including EReadError,
// ends as bad data with exit 1.
int Report(const std::string& where, const std::exception& failure) {
  int code = kExitBadData;
  if (dynamic_cast<const UsageError*>(&failure)) {
    code = kExitUsage;
  } else if (dynamic_cast<const EFOpenError*>(&failure) ||
             dynamic_cast<const EFCreateError*>(&failure) ||
             dynamic_cast<const EInOutError*>(&failure) ||
             dynamic_cast<const EWriteError*>(&failure) ||
             dynamic_cast<const EInsufficientDiskSpace*>(&failure) ||
             dynamic_cast<const EOutOfMemory*>(&failure) ||
             dynamic_cast<const std::bad_alloc*>(&failure)) {
    code = kExitIo;
  }
  // A short read of an archive is a truncated archive: bad data, not an I/O failure.
  std::string message = failure.what();
  if (dynamic_cast<const EReadError*>(&failure)) message = "archive is truncated (" + message + ")";
  std::string line = "presetup-kit: ";
  // An empty where drops the prefix, as main does for an unknown command.
  if (!where.empty()) line += EscapeHostForDisplay(where) + ": ";
  line += EscapeHostForDisplay(message);
  std::fprintf(stderr, "%s\n", line.c_str());
  if (code == kExitUsage) std::fprintf(stderr, "Try 'presetup-kit --help'.\n");
  return code;
}

// An argument shorter than two characters or not starting with '-' is positional, so a lone "-" is
// positional; after "--" every argument is. A repeated option overwrites its earlier value. A flag
// stores an empty string so that Has finds it.
TOptions::TOptions(const std::vector<std::string>& args,
                   const std::vector<TOptionDef>& definitions) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      positional_.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name = arg, inlineValue;
    bool hasInline = false;
    size_t eq = arg.find('=');
    // Only long options take "=value"; "-k=5" is looked up whole and rejected as unknown.
    if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      name = arg.substr(0, eq);
      inlineValue = arg.substr(eq + 1);
      hasInline = true;
    }
    const TOptionDef* option = nullptr;
    for (const TOptionDef& s : definitions)
      if (name == s.Long || (!s.Short.empty() && name == s.Short)) option = &s;
    if (!option) throw UsageError("unknown option '" + arg + "'");
    if (!option->TakesValue) {
      if (hasInline) throw UsageError("option '" + name + "' takes no value");
      values_[option->Long] = "";
      continue;
    }
    if (hasInline) {
      values_[option->Long] = inlineValue;
    } else {
      if (i + 1 >= args.size()) throw UsageError("option '" + name + "' needs a value");
      // The next argument is taken even if it starts with '-', so "--key -5" gives -5.
      values_[option->Long] = args[++i];
    }
  }
}

std::string TOptions::Value(const std::string& longName, const std::string& fallback) const {
  auto it = values_.find(longName);
  return it == values_.end() ? fallback : it->second;
}

// Base 0 accepts decimal, 0x hexadecimal and, through a leading 0, octal, so "010" is 8. Trailing
// characters and values outside int32 are rejected after parsing as long long.
static bool ParseInt32(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

int32_t TOptions::IntValue(const std::string& longName, int32_t fallback) const {
  // An absent option gives the fallback. A present but empty value, as in "--key=", fails because
  // ParseInt32 rejects empty text.
  if (!Has(longName)) return fallback;
  int32_t value;
  if (!ParseInt32(Value(longName), value))
    throw UsageError("option '" + longName + "' needs a 32-bit integer, not '" + Value(longName) +
                     "'");
  return value;
}

void WriteFileAtomically(const std::string& path, const std::function<void(TStream&)>& write,
                         uint32_t mode) {
  TReplacementFile file(path, TPathForm::Host);
  write(file.Stream());
  // The mode is set on the temporary file before Commit, so path appears with its final
  // permissions. An exception from write or from this step skips Commit.
  if (int err = SetHostFileMode(file.TemporaryName(), mode); err != 0)
    throw EInOutError(SystemErrorText("Cannot set the mode of", path, err), err);
  file.Commit();
}

// A given --key wins over PRESETUP_KEY. An unset or empty variable gives 0.
int32_t KeyOption(const TOptions& options) {
  if (options.Has("--key")) return options.IntValue("--key", 0);
  const char* env = std::getenv("PRESETUP_KEY");
  if (!env || !*env) return 0;
  int32_t value;
  if (!ParseInt32(env, value)) throw UsageError("PRESETUP_KEY must be a 32-bit integer");
  return value;
}

// Whether to draw is decided once, when the bar is constructed.
TProgressBar::TProgressBar() : enabled_(StandardErrorIsTerminal()) {}

TProgressBar::~TProgressBar() {
  Clear();
}

void TProgressBar::Show(const std::string& label, int percent) {
  if (!enabled_) return;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  constexpr int kWidth = 30;
  // Uses integer division: 45% gives 45*30/100 = 13 '#' and 17 '.'.
  int filled = percent * kWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  std::string name = EscapeHostForDisplay(label);
  // Keeps the last 37 characters behind "...", 40 in all, so the end of a long path stays visible.
  if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
  // The carriage return and the ANSI erase-line sequence redraw the bar in place on each call.
  std::fprintf(stderr, "\r\033[K[%s] %3d%% %s", bar.c_str(), percent, name.c_str());
  std::fflush(stderr);
  shown_ = true;
}

void TProgressBar::Clear() {
  // shown_ keeps Clear, and so the destructor, from erasing a line the bar never drew.
  if (!shown_) return;
  std::fprintf(stderr, "\r\033[K");
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace presetup::kit
