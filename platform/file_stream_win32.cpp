#include "platform/stream.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/exceptions.h"
#include "platform/private_files.h"
#include "platform/support_win32.h"

namespace presetup {
namespace {

HANDLE Native(intptr_t handle) {
  return reinterpret_cast<HANDLE>(handle);
}

}  // namespace

int64_t TFileStream::CopyDirect(TStream& /*source*/, int64_t count) {
  return count;  // no copy between two open handles: through memory
}

TFileStream::TFileStream(const std::string& fileName, TFileMode mode, TPathForm form)
    : fileName_(fileName) {
  const bool create = mode == TFileMode::fmCreate || mode == TFileMode::fmCreateNew;
  MapName(create, form);
  const std::wstring wide = WideHostPath(hostName_);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  const bool isDir =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  if (create) {
    if (attributes != INVALID_FILE_ATTRIBUTES && !isDir && (attributes & FILE_ATTRIBUTE_READONLY))
      throw EFCreateError("Cannot create file \"" + fileName + "\" (the file is read-only)");
    // Asked by name too: Wine follows a POSIX symbolic link whatever the flags say.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
      throw EFCreateError("Cannot create file \"" + fileName + "\" (a link, not a file)");
    // The program's files on a drive (those in C:\temp) get the protected access list, so that
    // no other user may change or delete them; the author's files keep the folder's defaults.
    const bool privateFile = form == TPathForm::Program && IsDrivePath(fileName);
    std::vector<uint8_t> descriptor;
    if (privateFile) descriptor = PrivateSecurityDescriptor(false);
    SECURITY_ATTRIBUTES security{sizeof security, descriptor.data(), FALSE};
    // The name itself is created or replaced, never what a link there points to. Delete sharing:
    // a file being written can still be removed by an interrupted program's handler (Ctrl-C,
    // logoff) while the handle is open; it goes when the handle closes.
    HANDLE h =
        CreateFileW(wide.c_str(), GENERIC_WRITE | (privateFile ? WRITE_DAC : 0),
                    FILE_SHARE_READ | FILE_SHARE_DELETE, descriptor.empty() ? nullptr : &security,
                    mode == TFileMode::fmCreateNew ? CREATE_NEW : CREATE_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE)
      throw EFCreateError(SystemErrorText("Cannot create file", fileName,
                                          isDir ? EISDIR : ErrnoFromWin32(GetLastError())));
    // A file that was there keeps its own access list when it is replaced: it gets ours.
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    BY_HANDLE_FILE_INFORMATION info{};
    const char* refusal = nullptr;
    if (!GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      refusal = "a link, not a file";
    else if (existed && !descriptor.empty() &&
             !SetKernelObjectSecurity(
                 h, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                 descriptor.data()))
      refusal = "its access list cannot be set";
    if (refusal) {
      CloseHandle(h);
      throw EFCreateError("Cannot create file \"" + fileName + "\" (" + refusal + ")");
    }
    handle_ = reinterpret_cast<intptr_t>(h);
    return;
  }
  if (isDir) throw EFOpenError(SystemErrorText("Cannot open file", fileName, EISDIR));
  // An exclusive reader shares the file with nobody, a deny-write reader only with readers; a
  // plain reader lets others read, write and delete.
  const DWORD share = mode == TFileMode::fmOpenReadExclusive ? 0
                      : mode == TFileMode::fmOpenReadDenyWrite
                          ? FILE_SHARE_READ
                          : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    if (err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION)
      throw EFOpenError("Cannot open file \"" + fileName + "\" (in use by another process)");
    throw EFOpenError(SystemErrorText("Cannot open file", fileName, ErrnoFromWin32(err)));
  }
  handle_ = reinterpret_cast<intptr_t>(h);
}

TFileStream::~TFileStream() {
  if (handle_ != -1) CloseHandle(Native(handle_));
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  auto* p = static_cast<uint8_t*>(buffer);
  int64_t total = 0;
  while (total < count) {
    DWORD got = 0;
    const auto want = static_cast<DWORD>(std::min<int64_t>(count - total, 1 << 30));
    if (!ReadFile(Native(handle_), p + total, want, &got, nullptr)) {
      const int err = ErrnoFromWin32(GetLastError());
      throw EInOutError(SystemErrorText("Read error", fileName_, err), err);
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
    DWORD put = 0;
    const auto want = static_cast<DWORD>(std::min<int64_t>(count - total, 1 << 30));
    if (!WriteFile(Native(handle_), p + total, want, &put, nullptr)) {
      const int err = ErrnoFromWin32(GetLastError());
      throw EInOutError(SystemErrorText("Write error", fileName_, err), err);
    }
    if (put == 0) break;
    total += put;
  }
  return total;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                       : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                          : FILE_END;
  LARGE_INTEGER distance{};
  distance.QuadPart = offset;
  LARGE_INTEGER pos{};
  if (!SetFilePointerEx(Native(handle_), distance, &pos, method)) {
    const int err = ErrnoFromWin32(GetLastError());
    throw EInOutError(SystemErrorText("Seek error", fileName_, err), err);
  }
  return pos.QuadPart;
}

int64_t TFileStream::GetSize() {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(Native(handle_), &size)) return TStream::GetSize();
  return size.QuadPart;
}

}  // namespace presetup
