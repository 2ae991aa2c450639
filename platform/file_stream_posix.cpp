/*
 * Opens a program or host file as a POSIX descriptor and implements the stream primitives on it.
 * The constructor maps the name through MapName, then either creates the file or opens it
 * read-only. Creation refuses a read-only regular file and never writes through a symbolic link. A
 * read-only open refuses directories and, for exclusive readers, takes a non-blocking advisory
 * lock. Read and Write loop until the count is met or the descriptor reports end, retry on EINTR
 * and throw EInOutError on other errors. CopyDirect lets the kernel move bytes between two
 * descriptors and returns what is left for a copy through memory.
 */
#include "platform/stream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_path.h"
#include "platform/exceptions.h"

namespace presetup {

// Between two files the kernel copies without bringing the bytes to us.
int64_t TFileStream::CopyDirect(TStream& source, int64_t count) {
  // A source without a descriptor (negative Handle()) cannot be copied by the kernel, so the whole
  // count is handed back.
  const intptr_t from = source.Handle();
  if (from < 0) return count;
  while (count > 0) {
    // With null offsets both descriptors' positions advance, and each call asks for at most 1 <<
    // 30 bytes; a count of 3 GiB takes three full calls.
    ssize_t n = copy_file_range(static_cast<int>(from), nullptr, static_cast<int>(handle_), nullptr,
                                static_cast<size_t>(std::min<int64_t>(count, 1 << 30)), 0);
    if (n > 0) {
      count -= n;
      continue;
    }
    // Zero bytes copied means the source ended before the count was reached, which for this copy
    // is a read error.
    if (n == 0) throw EReadError("Stream read error");
    if (errno == EINTR) continue;
    break;  // not supported between these files: copy through memory
  }
  // Returns the bytes not copied: 0 when done, the full count when the first call fails.
  return count;
}

TFileStream::TFileStream(const std::string& fileName, TFileMode mode, TPathForm form)
    : fileName_(fileName) {
  const bool create = mode == TFileMode::fmCreate || mode == TFileMode::fmCreateNew;
  MapName(create, form);
  if (create) {
    // The DOS read-only attribute is ours to enforce: root would write through the mode bits.
    struct stat st {};
    // lstat judges a link at the name by itself, not by its target, and only a regular file can
    // block creation this way.
    if (lstat(hostName_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode))
      throw EFCreateError("Cannot create file \"" + fileName + "\" (the file is read-only)");
    // With O_CREAT, O_EXCL makes fmCreateNew fail when the name exists; fmCreate truncates an
    // existing file instead.
    const int exclusive = mode == TFileMode::fmCreateNew ? O_EXCL : O_TRUNC;
    // The program's files on a drive (those in C:\temp) are for others to read and run only,
    // whatever the mask lets through; the author's files follow the mask.
    const mode_t permissions = form == TPathForm::Program && IsDrivePath(fileName) ? 0644 : 0666;
    // O_NOFOLLOW makes the open fail when the name is a symbolic link; O_CLOEXEC keeps the
    // descriptor out of child programs.
    handle_ = open(hostName_.c_str(), O_WRONLY | O_CREAT | exclusive | O_NOFOLLOW | O_CLOEXEC,
                   permissions);
    if (handle_ < 0) throw EFCreateError(SystemErrorText("Cannot create file", fileName, errno));
    return;
  }
  const int fd = open(hostName_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw EFOpenError(SystemErrorText("Cannot open file", fileName, errno));
  struct stat st {};
  // Opening a directory read-only succeeds, so it is caught here, the descriptor closed and the
  // failure reported as EISDIR.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    throw EFOpenError(SystemErrorText("Cannot open file", fileName, EISDIR));
  }
  // LOCK_NB fails at once with EWOULDBLOCK while another open file holds a lock; the lock lasts as
  // long as this descriptor and binds only other flock users.
  if (mode == TFileMode::fmOpenReadExclusive && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close, which may overwrite it.
    int err = errno;
    close(fd);
    throw EFOpenError("Cannot open file \"" + fileName + "\" (" +
                      (err == EWOULDBLOCK ? std::string("in use by another process")
                                          : std::string(std::strerror(err))) +
                      ")");
  }
  handle_ = fd;
}

TFileStream::~TFileStream() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

// Returns less than count only at end of file: with count 100, reads of 60 and 40 give 100, a read
// of 60 then 0 gives 60.
int64_t TFileStream::Read(void* buffer, int64_t count) {
  const int fd = static_cast<int>(handle_);
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t total = 0;
  while (total < count) {
    ssize_t got = ::read(fd, p + total, static_cast<size_t>(count - total));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw EInOutError(SystemErrorText("Read error", fileName_, errno), errno);
    }
    if (got == 0) break;
    total += got;
  }
  return total;
}

// A zero-byte write ends the loop, so the caller sees a total below count.
int64_t TFileStream::Write(const void* buffer, int64_t count) {
  const int fd = static_cast<int>(handle_);
  const auto* p = static_cast<const uint8_t*>(buffer);
  int64_t total = 0;
  while (total < count) {
    ssize_t put = ::write(fd, p + total, static_cast<size_t>(count - total));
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
  const int fd = static_cast<int>(handle_);
  int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
               : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                  : SEEK_END;
  // lseek returns the new offset from the start of the file.
  off_t pos = lseek(fd, offset, whence);
  if (pos < 0) throw EInOutError(SystemErrorText("Seek error", fileName_, errno), errno);
  return pos;
}

int64_t TFileStream::GetSize() {
  const int fd = static_cast<int>(handle_);
  struct stat st {};
  // For a pipe, a device or a failed fstat the size comes from TStream::GetSize.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return TStream::GetSize();
  return st.st_size;
}

}  // namespace presetup
