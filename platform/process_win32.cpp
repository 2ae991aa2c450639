// Win32 counterparts of the 16-bit calls: CreateProcessW (or the shell, for a program that needs
// elevation) for WinExec, and "the started process has ended" (its handle signalled) for a
// module usage count of 0.
#include "platform/process.h"

#include <windows.h>

#include <vector>

#include "platform/process_win32.h"
#include "platform/support_win32.h"
#include "platform/win32_handle.h"

namespace presetup {
namespace {

struct TStarted {
  TWin32Handle Process;  // emptied once the program has been seen to end
  bool CodeKnown = false;
  uint32_t Code = 0;
};

// Started programs, indexed by instance handle - kFirstInstance; their handles are closed at
// exit.
std::vector<TStarted>& Started() {
  static std::vector<TStarted> started;
  return started;
}

TStarted* StartedProgram(uint16_t instance) {
  std::vector<TStarted>& started = Started();
  if (instance < kFirstInstance) return nullptr;
  const size_t index = static_cast<size_t>(instance - kFirstInstance);
  return index < started.size() ? &started[index] : nullptr;
}

DWORD gLastSystemError = 0;

// Error codes of newer systems than the headers know.
constexpr DWORD kErrorElevationRequired = 740;
constexpr DWORD kErrorInvalidImageHash = 577;
constexpr DWORD kErrorVirusInfected = 225;

// Shell32, from the system's directory, is loaded only when a program asks for elevation: the
// shell's many libraries stay out of every other run.
BOOL WINAPI SystemShellExecuteEx(SHELLEXECUTEINFOW* info) {
  using TShellExecuteEx = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
  static const TShellExecuteEx call = [] {
    wchar_t path[MAX_PATH];
    const UINT n = GetSystemDirectoryW(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH - 12) return TShellExecuteEx();
    const HMODULE shell = LoadLibraryW((std::wstring(path, n) + L"\\shell32.dll").c_str());
    if (!shell) return TShellExecuteEx();
    return reinterpret_cast<TShellExecuteEx>(
        reinterpret_cast<void*>(GetProcAddress(shell, "ShellExecuteExW")));
  }();
  if (!call) return FALSE;  // the loader's error stays the last error
  return call(info);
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
    // Refusals the user is to be told of by the system's own code.
    case ERROR_CANCELLED:                  // the elevation prompt was declined
    case kErrorElevationRequired:          // and the shell could not ask
    case ERROR_ACCESS_DISABLED_BY_POLICY:  // 1260: blocked by policy
    case kErrorInvalidImageHash:           // 577: the signature does not match
    case kErrorVirusInfected:              // 225: a virus scanner refused it
      gLastSystemError = error;
      return kExecAccessDenied;
    default:
      gLastSystemError = error;
      return kExecOutOfResources;
  }
}

// The program's name: the first word of the command line, or the quoted text it begins with;
// rest is what follows it.
std::wstring ProgramName(const std::wstring& line, std::wstring* rest = nullptr) {
  size_t start = line.find_first_not_of(L" \t");
  if (start == std::wstring::npos) return std::wstring();
  size_t end = std::wstring::npos;
  std::wstring name;
  if (line[start] == L'"') {
    end = line.find(L'"', start + 1);
    name = line.substr(start + 1, end == std::wstring::npos ? end : end - start - 1);
    if (end != std::wstring::npos) ++end;
  } else {
    end = line.find_first_of(L" \t", start);
    name = line.substr(start, end == std::wstring::npos ? end : end - start);
  }
  if (rest) {
    const size_t arguments = end == std::wstring::npos ? end : line.find_first_not_of(L" \t", end);
    *rest = arguments == std::wstring::npos ? std::wstring() : line.substr(arguments);
  }
  return name;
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

uint16_t FailedStart(DWORD error, const std::wstring& program) {
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
    return MissingFileCode(program);
  return CodeForError(error);
}

uint16_t Remember(HANDLE process) {
  std::vector<TStarted>& started = Started();
  started.emplace_back();
  started.back().Process.Reset(process);
  return static_cast<uint16_t>(kFirstInstance + started.size() - 1);
}

// A program whose manifest asks for administrator rights: the shell asks the user for consent
// (or an administrator's password) and starts it elevated. No error box of the shell's: the
// caller reports a failure in its own.
uint16_t StartThroughShell(const std::wstring& program, const std::wstring& arguments,
                           uint16_t showMode) {
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpFile = program.c_str();
  info.lpParameters = arguments.empty() ? nullptr : arguments.c_str();
  info.nShow = showMode;
  if (!LaunchCalls().ShellExecuteEx(&info)) return FailedStart(GetLastError(), program);
  // Without a process handle (the shell handed the start to a running program) there is nothing
  // to wait for: the program counts as ended, with no status of its own.
  return Remember(info.hProcess);
}

}  // namespace

TLaunchCalls SystemLaunchCalls() {
  return {CreateProcessW, SystemShellExecuteEx};
}

TLaunchCalls& LaunchCalls() {
  static TLaunchCalls calls = SystemLaunchCalls();
  return calls;
}

uint16_t WinExec(const std::string& commandLine, uint16_t showMode) {
  gLastSystemError = 0;
  if (commandLine.find_first_not_of(" \t") == std::string::npos) return kExecFileNotFound;
  // Every handle is in use: refuse before starting a program that could not be waited for.
  if (Started().size() >= 0x10000u - kFirstInstance) return kExecOutOfResources;

  // The system splits the command line into program and arguments, as WinExec did; the program
  // is named on its own as well, so that an unquoted path with spaces cannot start another file.
  std::wstring line = WideFromCp1252(commandLine);
  std::wstring arguments;
  const std::wstring program = ProgramName(line, &arguments);
  if (IsDirectory(program)) return kExecAccessDenied;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = showMode;
  PROCESS_INFORMATION info{};
  if (!LaunchCalls().CreateProcess(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                                   nullptr, nullptr, &startup, &info)) {
    const DWORD error = GetLastError();
    if (error == kErrorElevationRequired) return StartThroughShell(program, arguments, showMode);
    return FailedStart(error, program);
  }
  CloseHandle(info.hThread);
  return Remember(info.hProcess);
}

uint32_t LastExecSystemError() {
  return gLastSystemError;
}

int GetModuleUsage(uint16_t instance) {
  TStarted* program = StartedProgram(instance);
  if (!program || !program->Process) return 0;
  if (WaitForSingleObject(program->Process.Get(), 0) == WAIT_TIMEOUT) return 1;
  DWORD code = 0;
  if (GetExitCodeProcess(program->Process.Get(), &code)) {
    program->Code = code;
    program->CodeKnown = true;
  }
  program->Process.Reset();
  return 0;
}

bool GetExitStatus(uint16_t instance, uint32_t& status) {
  const TStarted* program = StartedProgram(instance);
  if (!program || !program->CodeKnown) return false;
  status = program->Code;
  return true;
}

bool WaitForProgramOrInput(uint16_t instance, int timeoutMs) {
  const TStarted* program = StartedProgram(instance);
  if (!program) return false;
  if (!program->Process) return true;  // seen to end: nothing to wait for
  const HANDLE process = program->Process.Get();
  const DWORD timeout = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
  // Looked up, not imported: the kit links this file too, and a console program that loads the
  // window library no longer gets its console's logoff and shutdown events. Where that library
  // is not loaded there are no windows, and the program's end is all there is to wait for.
  using TMsgWait = DWORD(WINAPI*)(DWORD, const HANDLE*, DWORD, DWORD, DWORD);
  static const TMsgWait msgWait = [] {
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<TMsgWait>(reinterpret_cast<void*>(
                        GetProcAddress(user32, "MsgWaitForMultipleObjectsEx")))
                  : TMsgWait();
  }();
  if (!msgWait) {
    WaitForSingleObject(process, timeout);
    return true;
  }
  // Input already seen but left in the queue counts too, so that none is left waiting.
  msgWait(1, &process, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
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
  if (set && set(LOAD_LIBRARY_SEARCH_SYSTEM32)) return;
  // Older systems: at least the current directory (a downloads folder) is no longer searched.
  SetDllDirectoryW(L"");
}

bool HostExportsGetVersionEx() {
  return true;  // a Win32 host is always a 32-bit host
}

// The program's own file is the module the system started; its name is the real path here.
std::string ExecutablePath() {
  return ModuleFileName();
}

}  // namespace presetup
