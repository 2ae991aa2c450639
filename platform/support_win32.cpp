#include "platform/support_win32.h"

#include <windows.h>

#include <cerrno>

namespace presetup {

namespace {
constexpr UINT kCp1252 = 1252;
constexpr int64_t kUnixEpochInFileTime = 116444736000000000LL;  // 1970-01-01 as a FILETIME
}  // namespace

std::wstring WideFromCp1252(const std::string& text) {
  // An empty text returns at once because the conversion functions treat a zero length as an
  // error.
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  int n = MultiByteToWideChar(kCp1252, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(kCp1252, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int size = static_cast<int>(text.size());
  // The same two passes as the Windows-1252 conversion, with the UTF-8 code page.
  int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), n);
  return wide;
}

bool Utf8FromWide(const std::wstring& text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  // WC_ERR_INVALID_CHARS makes the length pass fail (n <= 0) on an unpaired surrogate, which is
  // how invalid UTF-16 is reported. The second pass must then write exactly n bytes.
  int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, nullptr, 0, nullptr,
                              nullptr);
  if (n <= 0) return false;
  out.assign(static_cast<size_t>(n), '\0');
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), size, out.data(), n,
                             nullptr, nullptr) == n;
}

std::wstring WidePath(const std::string& path, TPathForm form) {
  std::wstring wide = form == TPathForm::Program ? WideFromCp1252(path) : WideFromUtf8(path);
  // CreateDirectoryW stops at MAX_PATH - 12 (room for an 8.3 name below); the rest at MAX_PATH.
  constexpr size_t kLongPath = MAX_PATH - 12;
  if (wide.empty() || wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
  // A relative name is long when the current directory makes it long.
  const DWORD n = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0 || n - 1 < kLongPath) return wide;
  std::wstring full(n, L'\0');
  const DWORD got = GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  // The filling call returns the length without the null. A result of 0, or one not below n (the
  // full path grew between the two calls), falls back to the plain name.
  if (got == 0 || got >= n) return wide;
  full.resize(got);
  // \\server\share\dir becomes \\?\UNC\server\share\dir, the prefix a UNC path takes in the long
  // form.
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share
  // C:\a\b becomes \\?\C:\a\b, which works because the path is now absolute and normalised.
  return L"\\\\?\\" + full;
}

bool Cp1252FromWide(const std::wstring& text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  // lost is set when a character had to be replaced by the default character; either pass
  // reporting it makes the conversion fail.
  BOOL lost = FALSE;
  // No best-fit: a character without its own byte must fail, not turn into a look-alike name.
  int n = WideCharToMultiByte(kCp1252, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr, 0, nullptr,
                              &lost);
  if (n <= 0 || lost) return false;
  out.assign(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(kCp1252, WC_NO_BEST_FIT_CHARS, text.data(), size, out.data(), n, nullptr,
                      &lost);
  return !lost;
}

// Several Win32 codes share one errno value; both not-found codes give ENOENT, for example, so
// callers can test a single value.
int ErrnoFromWin32(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return EINVAL;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    default:
      return EIO;
  }
}

int64_t UnixFromFileTime(const FILETIME& time) {
  // The two 32-bit halves are joined into one count of 100-nanosecond ticks. Dividing by
  // 10,000,000 gives seconds and truncates toward zero, so a time before 1970 rounds toward 1970.
  int64_t ticks = (static_cast<int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return (ticks - kUnixEpochInFileTime) / 10000000;
}

FILETIME FileTimeFromUnix(int64_t unixTime) {
  // Seconds times 10,000,000 ticks plus the 1970 offset, then split back into the low and high
  // DWORDs.
  auto ticks = static_cast<uint64_t>(unixTime * 10000000 + kUnixEpochInFileTime);
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

}  // namespace presetup
