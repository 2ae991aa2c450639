// Starting a program and polling whether it still runs, in the manner of the 16-bit Windows
// calls the stub was written against.
//
// WinExec takes a command line whose first word is the program (a DOS path such as
// "C:\temp\vek_s32.exe", or a host path); further words, if any, become its arguments. The
// program starts in the caller's current directory, with the caller's environment plus the
// drive mapping (PRESETUP_DRIVE_<letter> for every mapped drive, the default root of drive C
// included), so that it sees the same DOS paths. The show mode has no effect on a POSIX host:
// the started program's own window system decides how it appears.
//
// What can be started: a Windows executable (a file that begins with "MZ") through the `wine`
// found on PATH; a script that begins with "#!" or an ELF executable directly. A file delivered
// by an archive carries no execute permission, so WinExec grants the owner's execute bit to such
// a file first, as a DOS program needs nothing but its name to run.
//
// On Windows the system starts the program, named on its own as well as in the command line so
// that no other file is taken for it; a program that asks for administrator rights is handed to
// the shell, which asks the user (or an administrator) to allow it.
//
// Result: an instance handle of 32 or more, or an error code below 32:
//    0  out of system resources (any failure not listed below)
//    2  file not found
//    3  path not found (a directory of the path is missing, or the drive is not mapped)
//    5  access denied (not a regular file, not readable, execute permission cannot be granted;
//       on Windows also a declined elevation, a start blocked by policy or by a virus scanner)
//    8  out of memory
//   11  bad format: no known executable format, or a Windows executable while no wine is
//       installed
#pragma once

#include <cstdint>
#include <string>

namespace presetup {

constexpr uint16_t SW_HIDE = 0;
constexpr uint16_t SW_SHOWNORMAL = 1;
constexpr uint16_t SW_SHOW = 5;

constexpr uint16_t kExecOutOfResources = 0;
constexpr uint16_t kExecFileNotFound = 2;
constexpr uint16_t kExecPathNotFound = 3;
constexpr uint16_t kExecAccessDenied = 5;
constexpr uint16_t kExecOutOfMemory = 8;
constexpr uint16_t kExecBadFormat = 11;
// The smallest instance handle; every smaller result is an error code.
constexpr uint16_t kFirstInstance = 32;

// Starts a program (see above); returns its instance handle or an error code below 32.
uint16_t WinExec(const std::string& commandLine, uint16_t showMode);

// The usage count of a started program: 1 while it runs, 0 once it has ended (or for a handle
// that WinExec did not return). Never blocks.
int GetModuleUsage(uint16_t instance);

// The host path of the running program's own file (TPathForm::Host).
std::string ModuleFileName();

// Limits where the program loads libraries from to the system's own directory, so that a
// library placed beside the program (in a downloads folder) is never loaded. Called first thing
// at start; where the system lacks that search, at least the current directory is taken out of
// it; a no-op on POSIX hosts.
void RestrictLibrarySearch();

// The exit status of a started program that GetModuleUsage has seen end: its exit code, or 128
// plus the number of the signal that ended it, as shells report it. On Windows the code is the
// 32-bit value the system keeps, a crash code such as 0xC0000005 as it stands. False while it
// runs, when its end was not observed, or for a handle that WinExec did not return.
bool GetExitStatus(uint16_t instance, uint32_t& status);

// The system's own error code behind the last WinExec that failed with no code above that says
// what happened (on Windows: the elevation prompt declined, 1223; a program blocked by policy,
// 1260; a bad image hash, 577; a virus found, 225; or an error the list does not know), so that
// the user can be told; 0 when the last WinExec started its program or its code says it all.
uint32_t LastExecSystemError();

// Waits until the started program has ended, input may be waiting for the calling thread's
// windows, a termination request arrived (termination.h) or timeoutMs milliseconds have passed.
// False, at once, where the platform cannot wait on the program (POSIX hosts, a handle that
// WinExec did not return): the caller then yields its own way.
bool WaitForProgramOrInput(uint16_t instance, int timeoutMs);

// The host test of the stub: whether the system module exports GetVersionEx, which only 32-bit
// Windows hosts do. This platform always answers as a 32-bit host.
bool HostExportsGetVersionEx();

// The host path of the running program's own executable file; "" when the system cannot tell.
std::string ExecutablePath();

}  // namespace presetup
