/*
 * Implements the host file functions with the wide Win32 calls, converting each host path with
 * WideHostPath and turning failures into errno values through LastErrno. Windows keeps no
 * permission bits, so HostFileInfo derives them from the read-only attribute and SetHostFileMode
 * writes them back as that attribute alone.
 */
#include "platform/host_files.h"

#include <windows.h>

#include <cerrno>

#include "platform/support_win32.h"

namespace presetup {
namespace {

int LastErrno() {
  // Must run straight after the failing call, before anything else can replace the thread's last
  // error.
  return ErrnoFromWin32(GetLastError());
}

}  // namespace

int HostFileInfo(const std::string& path, THostFileInfo& info) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(WideHostPath(path).c_str(), GetFileExInfoStandard, &data))
    return LastErrno();
  const bool isDir = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Anything that is not a directory counts as a file; Other never comes from here.
  info.Kind = isDir ? THostFileKind::Directory : THostFileKind::File;
  // Joins the two 32-bit halves: high 1 and low 5 give 4294967301.
  info.Size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  info.ModifiedTime = UnixFromFileTime(data.ftLastWriteTime);
  info.Mode = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444u : 0644u;
  // A directory also gets the run bits, so 0644 becomes 0755 and 0444 becomes 0555.
  if (isDir) info.Mode |= 0111u;
  return 0;
}

bool HostPathExists(const std::string& path) {
  return GetFileAttributesW(WideHostPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool HostPathIsLink(const std::string& path) {
  DWORD attributes = GetFileAttributesW(WideHostPath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

int ListHostDirectory(const std::string& path, std::vector<std::string>& names) {
  WIN32_FIND_DATAW entry{};
  // The "\\*" pattern matches every entry; the first one comes back with the handle, so the loop
  // body runs before FindNextFileW.
  HANDLE search = FindFirstFileW(WideHostPath(path + "\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return LastErrno();
  do {
    std::string name;
    if (!Utf8FromWide(entry.cFileName, name)) {
      FindClose(search);
      return EILSEQ;  // an unpaired surrogate: no UTF-8 spells it, and it must not be lost silently
    }
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  return 0;
}

int ReplaceHostFile(const std::string& from, const std::string& to) {
  return MoveFileExW(WideHostPath(from).c_str(), WideHostPath(to).c_str(),
                     MOVEFILE_REPLACE_EXISTING)
             ? 0
             : LastErrno();
}

bool RemoveHostFile(const std::string& path) {
  return DeleteFileW(WideHostPath(path).c_str()) != 0;
}

int SetHostFileMode(const std::string& path, uint32_t mode) {
  // Windows keeps only the owner's write bit, as the read-only attribute.
  const std::wstring wide = WideHostPath(path);
  DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
  // Only the owner's write bit counts: 0644 clears read-only, 0444 or 0555 sets it, and the other
  // attributes stay as they were.
  DWORD wanted = (mode & 0200) ? (attributes & ~FILE_ATTRIBUTE_READONLY)
                               : (attributes | FILE_ATTRIBUTE_READONLY);
  // Nothing is written when the attribute already matches.
  if (wanted == attributes) return 0;
  return SetFileAttributesW(wide.c_str(), wanted) ? 0 : LastErrno();
}

uint32_t HostCreationMode(uint32_t mode) {
  return mode;
}

bool StandardErrorIsTerminal() {
  // A console, not a file or pipe: only a console shows a progress line as one line.
  DWORD consoleMode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &consoleMode) != 0;
}

}  // namespace presetup
