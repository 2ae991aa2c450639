// Exception classes of the compression component, each raised with its fixed message.
#pragma once

#include <cstdint>
#include <string>

#include "platform/exceptions.h"

namespace presetup {

class EInvalidHeader : public Exception {
 public:
  EInvalidHeader() : Exception("Can't recognize compressed file header") {}
};

class EInvalidHeaderArchiveType : public Exception {
 public:
  EInvalidHeaderArchiveType() : Exception("Archive type must be caMulti") {}
};

class EUnrecognizedCompressionMethod : public Exception {
 public:
  explicit EUnrecognizedCompressionMethod(const std::string& id)
      : Exception("Unrecognized compression method: \"" + id + "\" in header") {}
};

class EInsufficientDiskSpace : public Exception {
 public:
  explicit EInsufficientDiskSpace(const std::string& path)
      : Exception("Not enough disk space to expand " + path) {}
};

class EInvalidKey : public Exception {
 public:
  EInvalidKey() : Exception("File locked -- valid key required") {}
};

class EBadChecksum : public Exception {
 public:
  EBadChecksum() : Exception(kMessage) {}
  // The same, saying what was found instead of the entry's data.
  explicit EBadChecksum(const std::string& detail)
      : Exception(std::string(kMessage) + " (" + detail + ")") {}

 private:
  static constexpr const char* kMessage = "Bad checksum during expansion -- data may be invalid";
};

class ELZHBadDecodeTable : public Exception {
 public:
  ELZHBadDecodeTable() : Exception("Bad decode table in archive!") {}
};

class EUnableToCompress : public Exception {
 public:
  EUnableToCompress() : Exception("Could not compress data") {}
};

// An entry header that cannot belong to a well-formed archive (a name longer than 255 bytes
// while entries are still expected).
class EDamagedArchive : public Exception {
 public:
  explicit EDamagedArchive(const std::string& what) : Exception("Damaged archive: " + what) {}
};

// An archive whose data ends before its entries do. Nothing behind the cut can be read.
class ETruncatedArchive : public Exception {
 public:
  // missing: the bytes that are known to be missing; exact when the cut lies inside an entry's
  // data, a lower bound when it lies inside a header or a name.
  ETruncatedArchive(int64_t endOffset, int64_t missing, bool exact)
      : Exception("Truncated archive: the data ends at offset " + std::to_string(endOffset) + ", " +
                  (exact ? "" : "at least ") + std::to_string(missing) +
                  (missing == 1 ? " byte" : " bytes") + " missing") {}
};

// A target directory and entry name that together are longer than a path may be. The path is
// never shortened: a shortened path would name another file, possibly outside the target.
class EPathTooLong : public Exception {
 public:
  EPathTooLong(const std::string& target, const std::string& name, size_t bytes)
      : Exception("Path too long: \"" + target + "\" and \"" + name + "\" make " +
                  std::to_string(bytes) + " bytes (at most 255)") {}
};

// An entry name that would be written outside the target directory, or through a symbolic link.
class EUnsafePath : public Exception {
 public:
  EUnsafePath(const std::string& name, const std::string& why)
      : Exception("Unsafe path in archive: \"" + name + "\" (" + why + ")"), Name(name) {}
  std::string Name;
};

}  // namespace presetup
