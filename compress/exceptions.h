// Exception classes of the compression component, each raised with its fixed message.
#pragma once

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
  EBadChecksum() : Exception("Bad checksum during expansion -- data may be invalid") {}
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

// An entry name that would be written outside the target directory, or through a symbolic link.
class EUnsafePath : public Exception {
 public:
  EUnsafePath(const std::string& name, const std::string& why)
      : Exception("Unsafe path in archive: \"" + name + "\" (" + why + ")"), Name(name) {}
  std::string Name;
};

}  // namespace presetup
