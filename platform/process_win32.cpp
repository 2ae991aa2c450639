// Win32 counterparts of the 16-bit calls: CreateProcessW for WinExec, and "the started process
// has ended" (its handle signalled) for a module usage count of 0.
#include "platform/process.h"

#include <windows.h>

#include <vector>

#include "platform/support_win32.h"
#include "platform/win32_handle.h"

namespace presetup {
namespace {

// Process handles of started programs, indexed by instance handle - kFirstInstance; a handle is
// closed (and emptied) once its program has been seen to end, the rest at exit.
std::vector<TWin32Handle>& Started() {
  static std::vector<TWin32Handle> started;
  return started;
}

// The exit codes of the started programs seen to end, by the same index; -1 while unknown.
std::vector<int>& ExitCodes() {
  static std::vector<int> codes;
  return codes;
}

uint16_t CodeForError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kExecFileNotFound;
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return kExecPathNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
      return kExecAccessDenied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kExecOutOfMemory;
    case ERROR_BAD_FORMAT:
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_EXE_MACHINE_TYPE_MISMATCH:
    case ERROR_INVALID_EXE_SIGNATURE:
      return kExecBadFormat;
    default:
      return kExecOutOfResources;
  }
}

// The program's name: the first word of the command line, or the quoted text it begins with.
std::wstring ProgramName(const std::wstring& line) {
  size_t start = line.find_first_not_of(L" \t");
  if (start == std::wstring::npos) return std::wstring();
  if (line[start] == L'"') {
    size_t end = line.find(L'"', start + 1);
    return line.substr(start + 1, end == std::wstring::npos ? end : end - start - 1);
  }
  size_t end = line.find_first_of(L" \t", start);
  return line.substr(start, end == std::wstring::npos ? end : end - start);
}

bool IsDirectory(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A missing file in an existing directory is "file not found"; a missing directory on the way is
// "path not found" (Windows versions and Wine do not agree on which error they give).
uint16_t MissingFileCode(const std::wstring& program) {
  size_t cut = program.find_last_of(L"\\/");
  if (cut == std::wstring::npos) return kExecFileNotFound;
  std::wstring dir = program.substr(0, cut + 1);
  return IsDirectory(dir) ? kExecFileNotFound : kExecPathNotFound;
}

}  // namespace

uint16_t WinExec(const std::string& commandLine, uint16_t showMode) {
  if (commandLine.find_first_not_of(" \t") == std::string::npos) return kExecFileNotFound;
  std::vector<TWin32Handle>& started = Started();
  // Every handle is in use: refuse before starting a program that could not be waited for.
  if (started.size() >= 0x10000u - kFirstInstance) return kExecOutOfResources;

  // The system splits the command line into program and arguments, as WinExec did.
  std::wstring line = WideFromCp1252(commandLine);
  const std::wstring program = ProgramName(line);
  if (IsDirectory(program)) return kExecAccessDenied;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = showMode;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return MissingFileCode(program);
    return CodeForError(error);
  }
  CloseHandle(info.hThread);
  started.emplace_back(info.hProcess);
  return static_cast<uint16_t>(kFirstInstance + started.size() - 1);
}

int GetModuleUsage(uint16_t instance) {
  std::vector<TWin32Handle>& started = Started();
  if (instance < kFirstInstance) return 0;
  const size_t index = static_cast<size_t>(instance - kFirstInstance);
  if (index >= started.size() || !started[index]) return 0;
  if (WaitForSingleObject(started[index].Get(), 0) == WAIT_TIMEOUT) return 1;
  DWORD code = 0;
  std::vector<int>& codes = ExitCodes();
  if (codes.size() <= index) codes.resize(index + 1, -1);
  if (GetExitCodeProcess(started[index].Get(), &code)) codes[index] = static_cast<int>(code);
  started[index].Reset();
  return 0;
}

bool GetExitStatus(uint16_t instance, int& status) {
  if (instance < kFirstInstance) return false;
  const size_t index = static_cast<size_t>(instance - kFirstInstance);
  const std::vector<int>& codes = ExitCodes();
  if (index >= codes.size() || codes[index] < 0) return false;
  status = codes[index];
  return true;
}

std::string ModuleFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return std::string();
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // cut short: try a larger buffer
  }
  // A host path, UTF-8: any folder name (a user name in another script) is kept as it is,
  // never its short form, which file systems may not keep.
  std::string out;
  return Utf8FromWide(path, out) ? out : std::string();
}

void RestrictLibrarySearch() {
  // Looked up rather than imported: systems without it must still start the program.
  using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return;
  auto set = reinterpret_cast<TSetDefaultDllDirectories>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

bool HostExportsGetVersionEx() {
  return true;  // a Win32 host is always a 32-bit host
}

// The program's own file is the module the system started; its name is the real path here.
std::string ExecutablePath() {
  return ModuleFileName();
}

}  // namespace presetup
