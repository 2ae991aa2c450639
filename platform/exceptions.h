// The exception classes of the platform layer. Every failure in presetup is an exception derived
// from Exception, which carries the message text shown to the user.
#pragma once

#include <exception>
#include <string>

namespace presetup {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }

  std::string Message;
};

// A file could not be opened (missing, locked by another opener, no access).
class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

// A file could not be created or truncated (no directory, read-only, no access).
class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// A run-time file service failed (directory creation, file size, I/O errors).
class EInOutError : public Exception {
 public:
  EInOutError(std::string message, int code) : Exception(std::move(message)), ErrorCode(code) {}
  int ErrorCode;
};

// A stream delivered fewer bytes than a read that must be complete asked for.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

// A stream accepted fewer bytes than a write handed it.
class EWriteError : public Exception {
 public:
  using Exception::Exception;
};

class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
};

// A text that is not a valid integer.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// Floating-point division by zero, raised explicitly where the program relies on it.
class EZeroDivide : public Exception {
 public:
  EZeroDivide() : Exception("Floating point division by zero") {}
};

// An invalid floating-point operation (0 / 0), raised explicitly where the program relies on it.
class EInvalidOp : public Exception {
 public:
  EInvalidOp() : Exception("Invalid floating point operation") {}
};

// Builds the message of a failed system call: what failed, where, and the system's reason.
std::string SystemErrorText(const std::string& what, const std::string& path, int err);

}  // namespace presetup
