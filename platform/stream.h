// Byte streams: the abstract TStream with its complete-read, complete-write and copy operations,
// a file stream with the two opening modes the system uses, a memory stream, a window onto part
// of another stream and a null sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos_path.h"

namespace presetup {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Reads up to count bytes; returns how many arrived (0 at the end). Never raises for a short
  // read; raises EInOutError when the underlying read fails.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes up to count bytes; returns how many were accepted.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; returns the new position.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t GetSize();

  int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

  // Reads exactly count bytes or raises EReadError.
  void ReadBuffer(void* buffer, int64_t count);
  // Writes exactly count bytes or raises EWriteError.
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies exactly count bytes from source or raises EReadError / EWriteError.
  void CopyFrom(TStream& source, int64_t count);

  // The system's handle of the file behind the stream, or -1 when there is none.
  virtual intptr_t Handle() const { return -1; }

 protected:
  // Copies up to count bytes from source, at both positions, by the system's own means where
  // the two streams allow it; returns how many are left to copy through memory.
  virtual int64_t CopyDirect(TStream& /*source*/, int64_t count) { return count; }
};

// File open modes.
enum class TFileMode {
  fmOpenRead,           // read only, others may read too
  fmOpenReadExclusive,  // read only, no other opener may read or write (advisory lock)
  fmOpenReadDenyWrite,  // read only; others may read but not write, rename or delete it while it
                        // is open (Windows); elsewhere the descriptor keeps the file it opened
  fmCreate,             // create or truncate, write only
  fmCreateNew,          // create a file that must not exist yet, write only
};

// A file on the host. The name is a program path (see dos_path.h), or a host path taken as it
// stands when form is TPathForm::Host.
class TFileStream : public TStream {
 public:
  // Raises EFOpenError for the open modes and EFCreateError for fmCreate.
  TFileStream(const std::string& fileName, TFileMode mode, TPathForm form = TPathForm::Program);
  ~TFileStream() override;

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;

  // The system's handle of the open file (a descriptor on POSIX, a HANDLE on Windows).
  intptr_t Handle() const override { return handle_; }

 protected:
  int64_t CopyDirect(TStream& source, int64_t count) override;

 private:
  // Maps the file name in the given form to the host name; raises EFCreateError (create) or
  // EFOpenError when the name cannot be mapped.
  void MapName(bool create, TPathForm form);

  intptr_t handle_ = -1;
  std::string fileName_;
  std::string hostName_;
};

// A growable stream in memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> data) : data_(std::move(data)) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(data_.size()); }

  std::vector<uint8_t>& Data() { return data_; }
  const std::vector<uint8_t>& Data() const { return data_; }

 private:
  std::vector<uint8_t> data_;
  size_t pos_ = 0;
};

// A read-only view of bytes owned elsewhere (fuzzers, benchmarks and tests read from it).
class TBufferStream : public TStream {
 public:
  TBufferStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return static_cast<int64_t>(size_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A read-only view of size bytes of another stream, starting at start: a part of a file read as
// a stream of its own.
class TStreamWindow : public TStream {
 public:
  TStreamWindow(TStream& base, int64_t start, int64_t size)
      : base_(base), start_(start), size_(size) {}

  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return size_; }

 private:
  TStream& base_;
  int64_t start_;
  int64_t size_;
  int64_t pos_ = 0;
};

// Accepts and counts every byte; reads nothing.
class TNullStream : public TStream {
 public:
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void*, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override { return size_; }

 private:
  int64_t size_ = 0;
  int64_t pos_ = 0;
};

}  // namespace presetup
