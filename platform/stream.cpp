/*
 * Implements the operations the header declares. TStream's complete-read, complete-write and copy
 * helpers use only the virtual Read, Write and Seek, so each concrete stream gets them by
 * supplying those three. The memory, buffer, window and null streams share NewPosition, which
 * clamps a position at zero but not at the end, so a position past the end makes the next Read
 * return 0. MapName and SystemErrorText produce messages shaped as what "name" (reason), which
 * callers such as TReplacementFile cut apart at the last " (".
 */
#include "platform/stream.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/dos_path.h"
#include "platform/exceptions.h"

namespace presetup {

// Finds the size by seeking to the end and then back to the old position, so the position is
// unchanged afterwards; streams that know their size override this.
int64_t TStream::GetSize() {
  int64_t pos = Seek(0, TSeekOrigin::soCurrent);
  int64_t size = Seek(0, TSeekOrigin::soEnd);
  Seek(pos, TSeekOrigin::soBeginning);
  return size;
}

// Loops because Read may deliver fewer bytes than asked. A return of 0 (end of stream) or less
// before count is reached becomes EReadError, so the caller never gets a partly filled buffer
// without knowing it.
void TStream::ReadBuffer(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    int64_t got = Read(p, count);
    if (got <= 0) throw EReadError("Stream read error");
    p += got;
    count -= got;
  }
}

// Write may accept only part of the bytes. A zero return, which the read-only streams always give,
// raises EWriteError instead of looping for ever.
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
  // CopyDirect moves what it can by the system's means and returns the remainder. The base version
  // moves nothing, so for memory streams the whole count goes through the buffer below.
  if (count > 0) count = CopyDirect(source, count);
  if (count <= 0) return;
  constexpr int64_t kChunk = 1 << 20;
  // The buffer is no larger than the copy and at most 1 MiB: copying 3000 bytes allocates 3000,
  // while copying 5 MiB allocates 1 MiB and loops five times.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(std::min(count, kChunk))]);
  while (count > 0) {
    int64_t n = std::min(count, kChunk);
    source.ReadBuffer(buffer.get(), n);
    WriteBuffer(buffer.get(), n);
    count -= n;
  }
}

void TFileStream::MapName(bool create, TPathForm form) {
  std::string error;
  // HostPathOf fills hostName_ on success. On failure its error text becomes the reason in
  // parentheses, and the exception type follows whether the caller creates or opens.
  if (HostPathOf(fileName_, form, hostName_, &error)) return;
  std::string text = std::string(create ? "Cannot create file \"" : "Cannot open file \"") +
                     fileName_ + "\" (" + error + ")";
  if (create) throw EFCreateError(text);
  throw EFOpenError(text);
}

// Adds offset to 0, the current position or the size. A negative result is clamped to 0, so
// Seek(-10, soCurrent) at position 4 gives 0. A result past the end is kept as it is.
static int64_t NewPosition(int64_t current, int64_t size, int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == TSeekOrigin::soBeginning ? 0
                 : origin == TSeekOrigin::soCurrent ? current
                                                    : size;
  int64_t pos = base + offset;
  return pos < 0 ? 0 : pos;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Reading at or beyond the end, which a seek past the end allows, returns 0.
  if (count <= 0 || pos_ >= data_.size()) return 0;
  size_t n = std::min(static_cast<size_t>(count), data_.size() - pos_);
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += n;
  return static_cast<int64_t>(n);
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  size_t n = static_cast<size_t>(count);
  // Writing past the end grows the vector. After a seek past the end, resize fills the gap with
  // zero bytes.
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

// Only the position and the high-water mark move. Writing 10 bytes, seeking to 2 and writing 3
// leaves size 10 and position 5.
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

// The parenthesised strerror text is the part TReplacementFile lifts off and reattaches to the
// final name.
std::string SystemErrorText(const std::string& what, const std::string& path, int err) {
  return what + " \"" + path + "\" (" + std::strerror(err) + ")";
}

int64_t TStreamWindow::Read(void* buffer, int64_t count) {
  if (pos_ >= size_ || count <= 0) return 0;
  // The count is cut to what remains of the window. The base is positioned at start_ + pos_ before
  // every read, so the base's own position between reads does not matter.
  if (count > size_ - pos_) count = size_ - pos_;
  base_.SetPosition(start_ + pos_);
  int64_t got = base_.Read(buffer, count);
  // pos_ advances only by what the base actually delivered.
  pos_ += got;
  return got;
}

int64_t TStreamWindow::Seek(int64_t offset, TSeekOrigin origin) {
  pos_ = NewPosition(pos_, size_, offset, origin);
  return pos_;
}

}  // namespace presetup
