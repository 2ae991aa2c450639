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

// Prints "presetup-kit: <where>: <message>" on stderr and returns the exit code for the failure.
int Report(const std::string& where, const std::exception& failure);

// Parsed options: each option is declared with whether it takes a value.
struct TOptionDef {
  std::string Long;   // "--key"
  std::string Short;  // "-k" or empty
  bool TakesValue;
};

// An existing file that a command must not overwrite without --force.
class EFileExists : public EFCreateError {
 public:
  explicit EFileExists(const std::string& path)
      : EFCreateError("\"" + path + "\" exists (use --force to overwrite)") {}
};

// The options every command takes.
inline const TOptionDef kQuiet{"--quiet", "-q", false};
inline const TOptionDef kVerbose{"--verbose", "-v", false};
inline const TOptionDef kForce{"--force", "-f", false};
inline const TOptionDef kKey{"--key", "-k", true};

class TOptions {
 public:
  // Raises UsageError for an unknown option or a missing value. "--" ends the options.
  TOptions(const std::vector<std::string>& args, const std::vector<TOptionDef>& definitions);

  bool Has(const std::string& longName) const { return values_.count(longName) != 0; }
  std::string Value(const std::string& longName, const std::string& fallback = "") const;
  // A signed 32-bit integer value (decimal, or hexadecimal with 0x); raises UsageError.
  int32_t IntValue(const std::string& longName, int32_t fallback) const;
  const std::vector<std::string>& Positional() const { return positional_; }

 private:
  std::map<std::string, std::string> values_;
  std::vector<std::string> positional_;
};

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
