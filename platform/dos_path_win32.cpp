// On Windows a program path is a native path: "C:\temp" is the real C:\temp, so mapping changes
// only the encoding (Windows-1252 to the host's UTF-8, as on POSIX hosts) and a drive's root is
// the drive itself.
#include "platform/dos_path.h"

#include <windows.h>

#include "platform/codepage.h"
#include "platform/strings.h"
#include "platform/support_win32.h"

namespace presetup {
namespace {

bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

std::string HostNameOf(const std::string& programName) {
  return Cp1252ToUtf8(programName);
}

bool ProgramNameOf(const std::string& hostName, std::string& programName, std::string* badChar) {
  return Utf8ToCp1252(hostName, programName, badChar);
}

bool MapPath(const std::string& programPath, std::string& hostPath, std::string* error) {
  if (programPath.find('\0') != std::string::npos) return Fail(error, "invalid name");
  if (programPath.empty()) return Fail(error, "empty name");
  hostPath = Cp1252ToUtf8(programPath);
  return true;
}

bool DriveRoot(char letter, std::string& root, std::string* error) {
  char drive = UpperAscii(letter);
  if (drive < 'A' || drive > 'Z') return Fail(error, "invalid drive");
  std::string candidate = std::string(1, drive) + ":\\";
  if (GetDriveTypeW(WideFromCp1252(candidate).c_str()) == DRIVE_NO_ROOT_DIR)
    return Fail(error, std::string("drive ") + drive + ": does not exist");
  root = candidate;
  return true;
}

std::vector<TMappedDrive> MappedDrives() {
  std::vector<TMappedDrive> drives;
  const DWORD present = GetLogicalDrives();
  for (char drive = 'A'; drive <= 'Z'; ++drive)
    if (present & (1u << (drive - 'A'))) drives.push_back({drive, std::string(1, drive) + ":\\"});
  return drives;
}

char CurrentDrive() {
  DWORD n = GetCurrentDirectoryW(0, nullptr);  // the size it needs, terminator included
  std::wstring cwd(n, L'\0');
  if (n < 3 || GetCurrentDirectoryW(n, cwd.data()) == 0 || cwd[1] != L':' || cwd[0] >= 0x80)
    return 'C';
  char letter = UpperAscii(static_cast<char>(cwd[0]));
  return letter >= 'A' && letter <= 'Z' ? letter : 'C';
}

}  // namespace presetup
