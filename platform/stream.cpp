#include "platform/stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/dos_path.h"
#include "platform/exceptions.h"

namespace presetup {

int64_t TStream::GetSize() {
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    int64_t got = Read(p, count);
    if (got <= 0) throw EReadError("Stream read error");
    p += got;
    count -= got;
  }
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    int64_t put = Write(p, count);
    if (put <= 0) throw EWriteError("Stream write error");
    p += put;
    count -= put;
  }
}

void TStream::CopyFrom(TStream& source, int64_t count) {
  if (count > 0) count = CopyDirect(source, count);
  if (count <= 0) return;
  constexpr int64_t kChunk = 1 << 20;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(std::min(count, kChunk))]);
  while (count > 0) {
    int64_t n = std::min(count, kChunk);
    source.ReadBuffer(buffer.get(), n);
    WriteBuffer(buffer.get(), n);
    count -= n;
  }
}

// ---------------------------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, TFileMode mode, TPathForm form)
    : fileName_(fileName) {
  const bool create = mode == TFileMode::fmCreate;
  std::string error;
  if (!HostPathOf(fileName, form, hostName_, &error)) {
    std::string text = std::string(create ? "Cannot create file \"" : "Cannot open file \"") +
                       fileName + "\" (" + error + ")";
    if (create) throw EFCreateError(text);
    throw EFOpenError(text);
  }
  if (create) {
    // The DOS read-only attribute is ours to enforce: root would write through the mode bits.
    struct stat st {};
    if (lstat(hostName_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode))
      throw EFCreateError("Cannot create file \"" + fileName + "\" (the file is read-only)");
    fd_ = open(hostName_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) throw EFCreateError(SystemErrorText("Cannot create file", fileName, errno));
    return;
  }
  fd_ = open(hostName_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw EFOpenError(SystemErrorText("Cannot open file", fileName, errno));
  struct stat st {};
  if (fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd_);
    fd_ = -1;
    throw EFOpenError(SystemErrorText("Cannot open file", fileName, EISDIR));
  }
  if (mode == TFileMode::fmOpenReadExclusive && flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    close(fd_);
    fd_ = -1;
    throw EFOpenError("Cannot open file \"" + fileName + "\" (" +
                      (err == EWOULDBLOCK ? std::string("in use by another process")
                                          : std::string(std::strerror(err))) +
                      ")");
  }
}

// Between two files the kernel copies without bringing the bytes to us.
int64_t TFileStream::CopyDirect(TStream& source, int64_t count) {
  const int from = source.Handle();
  if (from < 0) return count;
  while (count > 0) {
    ssize_t n = copy_file_range(from, nullptr, fd_, nullptr,
                                static_cast<size_t>(std::min<int64_t>(count, 1 << 30)), 0);
    if (n > 0) {
      count -= n;
      continue;
    }
    if (n == 0) throw EReadError("Stream read error");
    if (errno == EINTR) continue;
    break;  // not supported between these files: copy through memory
  }
  return count;
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) close(fd_);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t total = 0;
  while (total < count) {
    ssize_t got = ::read(fd_, p + total, static_cast<size_t>(count - total));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(SystemErrorText("Read error", fileName_, errno), errno);
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  const auto* p = static_cast<const uint8_t*>(buffer);
  int64_t total = 0;
  while (total < count) {
    ssize_t put = ::write(fd_, p + total, static_cast<size_t>(count - total));
    if (put < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(SystemErrorText("Write error", fileName_, errno), errno);
    }
    if (put == 0) break;
    total += put;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
               : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                  : SEEK_END;
  off_t pos = lseek(fd_, offset, whence);
  if (pos < 0) throw EInOutError(SystemErrorText("Seek error", fileName_, errno), errno);
  return pos;
}

int64_t TFileStream::GetSize() {
  struct stat st {};
  if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return TStream::GetSize();
  return st.st_size;
}

// ---------------------------------------------------------------------------------------------

static int64_t NewPosition(int64_t current, int64_t size, int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? current
                                                    : size;
  int64_t pos = base + offset;
  return pos < 0 ? 0 : pos;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || pos_ >= data_.size()) return 0;
  size_t n = std::min(static_cast<size_t>(count), data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return static_cast<int64_t>(n);
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  size_t n = static_cast<size_t>(count);
  if (pos_ + n > data_.size()) data_.resize(pos_ + n);
  std::memcpy(data_.data() + pos_, buffer, n);
  pos_ += n;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  pos_ = static_cast<size_t>(
      NewPosition(static_cast<int64_t>(pos_), static_cast<int64_t>(data_.size()), offset, origin));
  return static_cast<int64_t>(pos_);
}

int64_t TBufferStream::Read(void* buffer, int64_t count) {
  if (count <= 0 || pos_ >= size_) return 0;
  size_t n = std::min(static_cast<size_t>(count), size_ - pos_);
  std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return static_cast<int64_t>(n);
}

int64_t TBufferStream::Seek(int64_t offset, TSeekOrigin origin) {
  pos_ = static_cast<size_t>(
      NewPosition(static_cast<int64_t>(pos_), static_cast<int64_t>(size_), offset, origin));
  return static_cast<int64_t>(pos_);
}

int64_t TNullStream::Write(const void*, int64_t count) {
  if (count <= 0) return 0;
  pos_ += count;
  size_ = std::max(size_, pos_);
  return count;
}

int64_t TNullStream::Seek(int64_t offset, TSeekOrigin origin) {
  pos_ = NewPosition(pos_, size_, offset, origin);
  return pos_;
}

std::string SystemErrorText(const std::string& what, const std::string& path, int err) {
  return what + " \"" + path + "\" (" + std::strerror(err) + ")";
}

}  // namespace presetup
