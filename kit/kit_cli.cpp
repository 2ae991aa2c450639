/*
 * Shared command-line plumbing for every kit command. RunCommand runs a command body and routes
 * any exception that escapes it through Report. Report prints one stderr line naming the file the
 * body last stored in where, adds a help hint that uses the name from SetCommandName, and maps the
 * exception's class to an exit code. The file also holds size and plural formatting, binary
 * standard input and output, option lookup with 32-bit integer parsing, the key from option or
 * environment, writes through a replacement file, and a progress bar that draws only on a terminal
 * and clears its line when it goes away.
 */
#include "kit/kit_cli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "compress/common/exceptions.h"
#include "platform/codepage.h"
#include "platform/console_output.h"
#include "platform/host.h"
#include "platform/host_files.h"
#include "platform/replacement_file.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace presetup::kit {

namespace {
// Empty until SetCommandName is called, and Report's usage hint reads it.
std::string commandName;
}  // namespace

void SetCommandName(const std::string& name) {
  commandName = name;
}

// UsageError is tested first, then the I/O and memory classes. Any other exception, including
// DataError, keeps kExitBadData.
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
  // Both the file name and the message pass through EscapeHostForDisplay before printing.
  if (!where.empty()) line += EscapeHostForDisplay(where) + ": ";
  line += EscapeHostForDisplay(message);
  if (code == kExitUsage)
    line += "; try 'presetup-kit " + (commandName.empty() ? "" : commandName + " ") + "--help'";
  PrintText(stderr, "%s\n", line.c_str());
  return code;
}

int RunCommand(TCommandBody command, const TOptions& options) {
  // Declared outside the try, so the name the command last stored is still there when the catch
  // reports.
  std::string where;
  try {
    return command(options, where);
  } catch (const std::exception& failure) {
    return Report(where, failure);
  }
}

void Note(const std::string& where, const std::string& message) {
  std::string line = "presetup-kit: ";
  if (!where.empty()) line += EscapeHostForDisplay(where) + ": ";
  PrintText(stderr, "%s%s\n", line.c_str(), EscapeHostForDisplay(message).c_str());
}

std::string Plural(long long count, const std::string& singular, const std::string& plural) {
  return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string HumanSize(long long bytes) {
  if (bytes < 1024) return Plural(bytes, "byte", "bytes");
  const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
  // Divides until the value is under 1024 or the units run out. 1536 gives "1.5 KiB", and 3 ×
  // 1024⁵ stops at TiB as "3072.0 TiB".
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  while (value >= 1024 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %s", value, units[unit]);
  return buf;
}

std::vector<uint8_t> ReadStandardInput() {
#ifdef _WIN32
  // Binary mode keeps Windows from translating line endings in archive data.
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (;;) {
    size_t got = std::fread(buffer, 1, sizeof buffer, stdin);
    bytes.insert(bytes.end(), buffer, buffer + got);
    // A short fread ends the loop both at end of file and on an error, and ferror then tells the
    // two apart.
    if (got < sizeof buffer) break;
  }
  if (std::ferror(stdin))
    throw EInOutError("Cannot read standard input (" + std::string(std::strerror(errno)) + ")",
                      errno);
  return bytes;
}

void WriteStandardOutput(const void* data, size_t size) {
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  // A zero size skips fwrite but still flushes.
  if (size > 0 && std::fwrite(data, 1, size, stdout) != size)
    throw EWriteError("Cannot write to standard output: " + std::string(std::strerror(errno)));
  // Flushing here makes a failed buffered write raise now, instead of passing unseen at exit.
  if (std::fflush(stdout) != 0)
    throw EWriteError("Cannot write to standard output: " + std::string(std::strerror(errno)));
}

std::string TOptions::Value(const std::string& longName, const std::string& fallback) const {
  auto it = values_.find(longName);
  return it == values_.end() ? fallback : it->second;
}

// Base 0 lets strtoll take "0x10" as 16 and "010" as octal 8. Empty text is refused first, since
// strtoll would read it as 0 with end at the terminator and pass the checks. Values outside int32,
// such as "4294967295", and trailing text are refused.
static bool ParseInt32(const std::string& text, int32_t& value) {
  if (text.empty()) return false;
  // strtoll sets errno only on overflow, so a stale value must be cleared first.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// An absent option gives fallback. One that is present but not a 32-bit integer raises UsageError
// quoting the value.
int32_t TOptions::IntValue(const std::string& longName, int32_t fallback) const {
  if (!Has(longName)) return fallback;
  int32_t value;
  if (!ParseInt32(Value(longName), value))
    throw UsageError("option '" + longName + "' needs a 32-bit integer, not '" + Value(longName) +
                     "'");
  return value;
}

void WriteFileAtomically(const std::string& path, const std::function<void(TStream&)>& write,
                         uint32_t mode) {
  // Commit runs only after write and the mode change both succeed, so an exception from either
  // leaves path unreplaced.
  TReplacementFile file(path, TPathForm::Host);
  write(file.Stream());
  if (int err = SetHostFileMode(file.TemporaryName(), mode); err != 0)
    throw EInOutError(SystemErrorText("Cannot set the mode of", path, err), err);
  file.Commit();
}

int32_t KeyOption(const TOptions& options) {
  // --key takes precedence. The fallback 0 is never used here, since Has is already true.
  if (options.Has("--key")) return options.IntValue("--key", 0);
  const char* env = std::getenv("PRESETUP_KEY");
  // An unset or empty PRESETUP_KEY gives key 0.
  if (!env || !*env) return 0;
  int32_t value;
  if (!ParseInt32(env, value)) throw UsageError("PRESETUP_KEY must be a 32-bit integer");
  return value;
}

// Decided once at construction. A bar on a redirected stderr draws nothing.
TProgressBar::TProgressBar() : enabled_(StandardErrorIsTerminal()) {}

// Clearing on destruction keeps the next stderr line from starting after a half-drawn bar.
TProgressBar::~TProgressBar() {
  Clear();
}

// Returns the cursor to the start of an empty line. A Windows console shows escape sequences as
// text unless told otherwise (and older ones cannot be): spaces clear the bar's line there, which
// is at most 78 characters long.
static std::string ClearedLine() {
  // The widest bar is 1 + 30 + 1 + 1 + 4 + 1 + 40 = 78 characters, so 79 spaces cover it.
  return kWindowsHost ? "\r" + std::string(79, ' ') + "\r" : "\r\033[K";
}

void TProgressBar::Show(const std::string& label, int percent) {
  if (!enabled_) return;
  if (percent < 0) percent = 0;
  if (percent > 100) percent = 100;
  constexpr int kWidth = 30;
  // Integer scaling: 50% fills 15 of 30 cells, and 99% fills 29.
  int filled = percent * kWidth / 100;
  std::string bar(static_cast<size_t>(filled), '#');
  bar.append(static_cast<size_t>(kWidth - filled), '.');
  std::string name = EscapeHostForDisplay(label);
  // Long labels keep their last 37 characters behind "...", 40 in all.
  if (name.size() > 40) name = "..." + name.substr(name.size() - 37);
  PrintText(stderr, "%s[%s] %3d%% %s", ClearedLine().c_str(), bar.c_str(), percent, name.c_str());
  std::fflush(stderr);
  // Clear writes only after something was drawn, and a disabled bar never sets this.
  shown_ = true;
}

void TProgressBar::Clear() {
  if (!shown_) return;
  WriteText(stderr, ClearedLine());
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace presetup::kit
