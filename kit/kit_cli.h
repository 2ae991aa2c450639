// What every presetup-kit command shares: exit codes, the one-line error report, option
// parsing and the progress bar.
#pragma once

#include <cstdint>

#include <exception>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "compress/tcompress.h"
#include "platform/exceptions.h"
#include "platform/stream.h"

namespace presetup::kit {

// The documented exit codes.
constexpr int kExitOk = 0;
constexpr int kExitBadData = 1;  // checksum, header, key, damaged or unsafe archive
constexpr int kExitUsage = 2;    // wrong command line
constexpr int kExitIo = 3;       // a file could not be opened, created, read or written

// A command line that cannot be carried out as given.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Data that a command refuses (beyond the component's own exception classes).
class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The command being run ("create", ...), named in the hint that follows a usage error.
void SetCommandName(const std::string& name);

// Prints "presetup-kit: <where>: <message>" on stderr and returns the exit code for the failure.
// A usage error ends its line with where to read about the command.
int Report(const std::string& where, const std::exception& failure);

// A note or warning that is no failure: "presetup-kit: <where>: <message>" on stderr.
void Note(const std::string& where, const std::string& message);

// "1 entry", "2 entries": count followed by the singular or the plural.
std::string Plural(long long count, const std::string& singular, const std::string& plural);
// A byte count for people: "1 byte", "512 bytes", "2.1 KiB", "3.0 MiB", "1.5 GiB".
std::string HumanSize(long long bytes);

// An option of a command: its long and short names, whether it takes a value, and what its
// help says (the value's name and the description).
struct TOptionDef {
  std::string Long;   // "--key"
  std::string Short;  // "-k" or empty
  bool TakesValue;
  std::string ValueName = {};  // "N", "DIR"
  std::string Help = {};
};

// An existing file that a command must not overwrite without --force.
class EFileExists : public EFCreateError {
 public:
  explicit EFileExists(const std::string& path)
      : EFCreateError("\"" + path + "\" exists (use --force to overwrite)") {}
};

// The options several commands take.
inline const TOptionDef kQuiet{"--quiet", "-q", false, "", "print nothing but errors"};
inline const TOptionDef kVerbose{"--verbose", "-v", false, "", "print more"};
inline const TOptionDef kForce{"--force", "-f", false, "", "overwrite existing files"};
inline const TOptionDef kKey{"--key", "-k", true, "N",
                             "the key of locked entries (else PRESETUP_KEY)"};

// A command line as parsed (kit_main.cpp parses it with CLI11): the options given, by long
// name, and the arguments that are not options, in order.
class TOptions {
 public:
  bool Has(const std::string& longName) const { return values_.count(longName) != 0; }
  std::string Value(const std::string& longName, const std::string& fallback = "") const;
  // A signed 32-bit integer value (decimal, or hexadecimal with 0x); raises UsageError.
  int32_t IntValue(const std::string& longName, int32_t fallback) const;
  const std::vector<std::string>& Positional() const { return positional_; }

  void Set(const std::string& longName, const std::string& value) { values_[longName] = value; }
  void AddPositional(const std::string& arg) { positional_.push_back(arg); }

 private:
  std::map<std::string, std::string> values_;
  std::vector<std::string> positional_;
};

// A command of the kit: it carries out the parsed command line and returns the exit code, and it
// sets where to the file it works on as it goes, so that a failure it raises names that file.
using TCommandBody = int (*)(const TOptions& options, std::string& where);

// Runs a command; a failure that escapes it is reported (Report, under the command's where) and
// gives the exit code.
int RunCommand(TCommandBody command, const TOptions& options);

// "-" names standard input (reading) or standard output (writing) in place of a file.
inline bool IsStandardStream(const std::string& path) {
  return path == "-";
}
// The whole of standard input, read in binary; raises EReadError on a read failure.
std::vector<uint8_t> ReadStandardInput();
// Writes bytes to standard output in binary; raises EWriteError on a write failure.
void WriteStandardOutput(const void* data, size_t size);

// A one-line progress bar on stderr, drawn only when stderr is a terminal.
class TProgressBar {
 public:
  TProgressBar();
  ~TProgressBar();
  void Show(const std::string& label, int percent);
  void Clear();

 private:
  bool enabled_;
  bool shown_ = false;
};

// Writes a file through a temporary file beside it (platform/replacement_file.h), given the
// permission bits mode and renamed over path once write has returned; on any failure, and when
// a signal ends the program, the temporary file is removed and path left as it was.
void WriteFileAtomically(const std::string& path, const std::function<void(TStream&)>& write,
                         uint32_t mode);

// The key for locked entries: --key N, else the environment setting PRESETUP_KEY, else 0.
// Keeping it in the environment keeps it out of process listings.
int32_t KeyOption(const TOptions& options);

}  // namespace presetup::kit
