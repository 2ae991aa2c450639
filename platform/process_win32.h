// The two system calls WinExec starts a program with on Windows, replaceable so that a test can
// play a system that asks for elevation or refuses a start, which Wine never does by itself.
#pragma once

#include <shellapi.h>
#include <windows.h>

namespace presetup {

struct TLaunchCalls {
  BOOL(WINAPI* CreateProcess)
  (LPCWSTR application, LPWSTR commandLine, LPSECURITY_ATTRIBUTES process,
   LPSECURITY_ATTRIBUTES thread, BOOL inheritHandles, DWORD flags, LPVOID environment,
   LPCWSTR directory, LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info);
  // The shell's start, which asks the user when the program needs administrator rights.
  BOOL(WINAPI* ShellExecuteEx)(SHELLEXECUTEINFOW* info);
};

// The calls in use; at first the system's own.
TLaunchCalls& LaunchCalls();
// The system's own calls, for a test to put back or to pass a call on to.
TLaunchCalls SystemLaunchCalls();

}  // namespace presetup
