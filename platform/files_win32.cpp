#include "platform/files.h"

#include <windows.h>

#include <cerrno>

#include "platform/stream.h"
#include "platform/support_win32.h"

// <windows.h> names its ANSI/wide pairs by macro; ours are plain functions.
#undef DeleteFile

// On Windows a program path and a host path name the same file; the form says how the name is
// encoded (Windows-1252 or UTF-8, see WidePath).

namespace presetup {
namespace {

// The DOS attribute bits that Windows keeps with the same values.
constexpr DWORD kDosAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY |
                                 FILE_ATTRIBUTE_ARCHIVE;

DWORD Attributes(const std::string& path, TPathForm form) {
  return GetFileAttributesW(WidePath(path, form).c_str());
}

int64_t FreeBytes(const std::wstring& dir) {
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(dir.empty() ? nullptr : dir.c_str(), &available, nullptr, nullptr))
    return -1;
  return static_cast<int64_t>(available.QuadPart);
}

}  // namespace

bool CreateDir(const std::string& path, TPathForm form) {
  return CreateDirectoryW(WidePath(path, form).c_str(), nullptr) != 0;
}

bool DeleteFile(const std::string& path, TPathForm form) {
  DWORD attributes = Attributes(path, form);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (attributes & FILE_ATTRIBUTE_READONLY))
    return false;
  // Through a handle on the name itself: a link is removed, never what it points to. The file
  // goes when the handle closes (at once unless someone else holds it open, as with DeleteFileW).
  HANDLE h = CreateFileW(
      WidePath(path, form).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

int RenameFile(const std::string& from, const std::string& to, TPathForm form) {
  DWORD attributes = Attributes(to, form);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EISDIR;
    if (attributes & FILE_ATTRIBUTE_READONLY) return EACCES;
  }
  if (MoveFileExW(WidePath(from, form).c_str(), WidePath(to, form).c_str(),
                  MOVEFILE_REPLACE_EXISTING))
    return 0;
  return ErrnoFromWin32(GetLastError());
}

bool FileExists(const std::string& path, TPathForm form) {
  DWORD attributes = Attributes(path, form);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool ChDir(const std::string& path, TPathForm form) {
  return SetCurrentDirectoryW(WidePath(path, form).c_str()) != 0;
}

std::string GetCurrentDir() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring cwd(n, L'\0');
  if (n == 0 || GetCurrentDirectoryW(n, cwd.data()) == 0) return std::string();
  cwd.resize(wcslen(cwd.c_str()));
  std::string out;
  return Utf8FromWide(cwd, out) ? out : std::string();
}

int64_t DiskFree(uint8_t drive) {
  if (drive > 26) return -1;
  if (drive == 0) return FreeBytes(std::wstring());
  const wchar_t root[] = {static_cast<wchar_t>(L'A' + drive - 1), L':', L'\\', L'\0'};
  return FreeBytes(root);
}

int64_t FreeBytesAt(const std::string& path, TPathForm form) {
  std::wstring dir = form == TPathForm::Program ? WideFromCp1252(path) : WideFromUtf8(path);
  for (;;) {  // the name shrinks on every turn, down to "" (the current directory)
    if (dir.empty()) return FreeBytes(dir);
    DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
      return FreeBytes(dir.back() == L'\\' || dir.back() == L'/' ? dir : dir + L'\\');
    size_t cut = dir.find_last_of(L"\\/");
    if (cut == std::wstring::npos) {
      dir.clear();
    } else if (cut == 0 || dir[cut - 1] == L':') {
      if (cut + 1 == dir.size()) return -1;  // a root that does not exist
      dir.resize(cut + 1);
    } else {
      dir.resize(cut);
    }
  }
}

int FileSetDate(TFileStream& file, int32_t dosDateTime) {
  FILETIME written = FileTimeFromUnix(DosDateTimeToUnix(dosDateTime));
  auto handle = reinterpret_cast<HANDLE>(file.Handle());
  return SetFileTime(handle, nullptr, nullptr, &written) ? 0 : ErrnoFromWin32(GetLastError());
}

int32_t FileGetDate(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(WidePath(path, TPathForm::Program).c_str(), GetFileExInfoStandard,
                            &data))
    return 0;
  return UnixToDosDateTime(UnixFromFileTime(data.ftLastWriteTime));
}

int FileSetAttr(const std::string& path, uint16_t attributes, TPathForm form) {
  const std::wstring wide = WidePath(path, form);
  DWORD current = GetFileAttributesW(wide.c_str());
  if (current == INVALID_FILE_ATTRIBUTES) return ErrnoFromWin32(GetLastError());
  constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                              FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
  DWORD wanted = (current & ~kSettable) | (attributes & kSettable);
  if ((wanted & ~FILE_ATTRIBUTE_DIRECTORY) == 0) wanted |= FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesW(wide.c_str(), wanted & ~FILE_ATTRIBUTE_DIRECTORY)
             ? 0
             : ErrnoFromWin32(GetLastError());
}

int FileGetAttr(const std::string& path, TPathForm form) {
  DWORD attributes = Attributes(path, form);
  if (attributes == INVALID_FILE_ATTRIBUTES) return -1;
  return static_cast<int>(attributes & kDosAttributes);
}

int FindFirst(const std::string& pattern, uint16_t attr, TSearchRec& found) {
  WIN32_FIND_DATAW entry{};
  HANDLE search = FindFirstFileW(WidePath(pattern, TPathForm::Program).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return ErrnoFromWin32(GetLastError());
  // The system's order depends on the file system; take the first name in byte order, as the
  // POSIX implementation does.
  bool any = false;
  do {
    const bool isDir = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isDir && !(attr & faDirectory)) continue;
    std::string name;
    if (!Cp1252FromWide(entry.cFileName, name) &&
        (entry.cAlternateFileName[0] == L'\0' || !Cp1252FromWide(entry.cAlternateFileName, name)))
      continue;  // a name this program cannot spell
    if (name == "..") continue;
    if (any && name >= found.Name) continue;
    found.Name = name;
    found.Attr = static_cast<uint16_t>(entry.dwFileAttributes & kDosAttributes);
    found.Size = (static_cast<int64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    any = true;
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return any ? 0 : ENOENT;
}

}  // namespace presetup
