// The Win32 platform layer, run under Windows or Wine: native paths, Windows-1252 program names
// and UTF-8 host names through the W functions, paths past MAX_PATH, text on the standard
// streams, the read-only attribute, exclusive opening, free space, files removable while
// written, starting and waiting for a program (elevation and refusals played through replaced
// system calls), and the instance lock shared by every session.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console_output.h"
#include "platform/dos_path.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/host_files.h"
#include "platform/instance_lock.h"
#include "platform/pending_files.h"
#include "platform/process.h"
#include "platform/replacement_file.h"
#include "platform/stream.h"
#include "platform/ui/unattended_window_system.h"
#include "stub/exit_status.h"
#include "stub/presetup.h"
#include "tests/support/temp_dir.h"

// After our headers: <windows.h> defines macros named like some of our constants.
#include <windows.h>
#undef DeleteFile

#include "platform/process_win32.h"
#include "platform/support_win32.h"
#include "platform/win32_handle.h"

namespace presetup {
namespace {

using testing::Native;
using testing::TempDir;

void WriteFile(const std::string& path, const std::string& text) {
  TFileStream out(path, TFileMode::fmCreate);
  out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

TEST(Win32Files, NamesAreWindows1252OnTheFileSystem) {
  TempDir dir;
  // 0x80 is the euro sign in Windows-1252 and a control character in Latin-1.
  const std::string name = "caf\xE9 \x80.txt";
  WriteFile(Native(dir, name), "x");
  const std::wstring wide = std::filesystem::path(dir.Path()).wstring() + L"\\caf\u00E9 \u20AC.txt";
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(FileExists(Native(dir, name)));

  TSearchRec found;
  ASSERT_EQ(FindFirst(Native(dir, "caf*.txt"), 0, found), 0);
  EXPECT_EQ(found.Name, name);
  EXPECT_EQ(found.Size, 1);
}

TEST(Win32Files, HostNamesAreUtf8OnTheFileSystem) {
  TempDir dir;
  const std::string folder = dir.Path() + "\\\xD0\x9F\xD0\xB0\xD0\xBF\xD0\xBA\xD0\xB0";  // Папка
  const std::string name = "\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9.txt";  // 日本 café.txt
  ASSERT_TRUE(CreateDir(folder, TPathForm::Host));
  {
    TFileStream out(folder + "\\" + name, TFileMode::fmCreate, TPathForm::Host);
    out.WriteBuffer("x", 1);
  }
  const std::wstring wide = std::filesystem::path(dir.Path()).wstring() +
                            L"\\\u041F\u0430\u043F\u043A\u0430\\\u65E5\u672C caf\u00E9.txt";
  EXPECT_NE(GetFileAttributesW(wide.c_str()), INVALID_FILE_ATTRIBUTES);

  // The directory walk gives the names back as they are, the file's facts by that name.
  std::vector<std::string> names;
  ASSERT_EQ(ListHostDirectory(folder, names), 0);
  EXPECT_EQ(names, std::vector<std::string>{name});
  THostFileInfo info;
  ASSERT_EQ(HostFileInfo(folder + "\\" + name, info), 0);
  EXPECT_EQ(info.Size, 1);
  EXPECT_TRUE(FileExists(folder + "\\" + name, TPathForm::Host));
  EXPECT_FALSE(FileExists(folder + "\\" + name));  // as Windows-1252 bytes it names another file

  // A name both forms can spell is one file: "é" is one byte in the program's form.
  WriteFile(Native(dir, "caf\xE9.txt"), "x");
  EXPECT_TRUE(FileExists(Native(dir, "caf\xC3\xA9.txt"), TPathForm::Host));
  EXPECT_EQ(RenameFile(folder + "\\" + name, folder + "\\b.txt", TPathForm::Host), 0);
  EXPECT_TRUE(DeleteFile(folder + "\\b.txt", TPathForm::Host));
  const std::string before = GetCurrentDir();
  EXPECT_TRUE(ChDir(folder, TPathForm::Host));
  EXPECT_EQ(GetCurrentDir(), folder);
  ASSERT_TRUE(ChDir(before, TPathForm::Host));
}

TEST(Win32Files, PathsPastMaxPathAreWritten) {
  TempDir dir;
  std::vector<std::string> folders;
  std::string path = dir.Path();
  while (path.size() < 320) {
    path += "\\" + std::string(50, 'd');
    ASSERT_TRUE(CreateDir(path, TPathForm::Host)) << path.size();
    folders.push_back(path);
  }
  const std::string file = path + "\\caf\xC3\xA9.txt";
  {
    TFileStream out(file, TFileMode::fmCreate, TPathForm::Host);
    out.WriteBuffer("long", 4);
  }
  EXPECT_TRUE(FileExists(file, TPathForm::Host));
  {
    TFileStream in(file, TFileMode::fmOpenRead, TPathForm::Host);
    char text[4];
    in.ReadBuffer(text, 4);
    EXPECT_EQ(std::string(text, 4), "long");
  }
  std::vector<std::string> names;
  EXPECT_EQ(ListHostDirectory(path, names), 0);
  EXPECT_EQ(names, std::vector<std::string>{"caf\xC3\xA9.txt"});
  EXPECT_TRUE(DeleteFile(file, TPathForm::Host));
  for (auto it = folders.rbegin(); it != folders.rend(); ++it)
    EXPECT_TRUE(RemoveDirectoryW(WideHostPath(*it).c_str())) << it->size();
}

TEST(Win32Files, OnlyLongPathsTakeTheExtendedForm) {
  const std::string longName(300, 'x');
  const struct {
    std::string path;
    std::wstring starts;
  } cases[] = {
      {"C:\\temp\\vek.dat", L"C:\\temp\\vek.dat"},
      {"\\\\?\\C:\\" + longName, L"\\\\?\\C:\\xxx"},  // already extended: as it is
      {"C:\\" + longName, L"\\\\?\\C:\\xxx"},
      {"C:/a/" + longName, L"\\\\?\\C:\\a\\xxx"},  // the extended form takes no slashes
      {"\\\\server\\share\\" + longName, L"\\\\?\\UNC\\server\\share\\xxx"},
  };
  for (const auto& c : cases) {
    const std::wstring wide = WidePath(c.path, TPathForm::Host);
    EXPECT_EQ(wide.rfind(c.starts, 0), 0u) << c.path.substr(0, 20);
  }
}

TEST(Win32Console, RedirectedTextIsUtf8) {
  TempDir dir;
  const std::string path = Native(dir, "out.txt");
  std::FILE* file = _wfopen(WideHostPath(path).c_str(), L"wb");
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(IsWindowsConsole(file));
  PrintText(file, "%s %d\n", "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", 7);
  WriteText(file, "\xD0\x9F\n");
  std::fclose(file);
  const std::vector<uint8_t> bytes = dir.Read("out.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC 7\n\xD0\x9F\n");
}

TEST(Win32Files, ReadOnlyAttributeProtectsTheFile) {
  TempDir dir;
  const std::string path = Native(dir, "f.txt");
  WriteFile(path, "keep");
  ASSERT_EQ(FileSetAttr(path, faReadOnly | faArchive), 0);
  EXPECT_EQ(FileGetAttr(path), faReadOnly | faArchive);
  EXPECT_NE(
      GetFileAttributesW(std::filesystem::path(path).wstring().c_str()) & FILE_ATTRIBUTE_READONLY,
      0u);
  try {
    TFileStream f(path, TFileMode::fmCreate);
    ADD_FAILURE() << "a read-only file was recreated";
  } catch (const EFCreateError& e) {
    EXPECT_NE(std::string(e.what()).find("read-only"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(DeleteFile(path));
  EXPECT_EQ(dir.Read("f.txt"), std::vector<uint8_t>({'k', 'e', 'e', 'p'}));

  ASSERT_EQ(FileSetAttr(path, faArchive), 0);
  EXPECT_EQ(FileGetAttr(path), faArchive);
  EXPECT_TRUE(DeleteFile(path));
  EXPECT_FALSE(FileExists(path));
  EXPECT_EQ(FileGetAttr(path), -1);
  EXPECT_EQ(FileGetAttr(dir.Path()), faDirectory);
}

TEST(Win32Files, ExclusiveReadSharesTheFileWithNobody) {
  TempDir dir;
  const std::string path = Native(dir, "archive.dat");
  WriteFile(path, "data");
  {
    TFileStream reader(path, TFileMode::fmOpenRead);
    TFileStream second(path, TFileMode::fmOpenRead);  // plain readers share
    EXPECT_THROW(TFileStream(path, TFileMode::fmOpenReadExclusive), EFOpenError);
  }
  {
    TFileStream exclusive(path, TFileMode::fmOpenReadExclusive);
    for (TFileMode other : {TFileMode::fmOpenRead, TFileMode::fmOpenReadExclusive}) {
      try {
        TFileStream f(path, other);
        ADD_FAILURE() << "a second opener got the file";
      } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find("in use by another process"), std::string::npos)
            << e.what();
      }
    }
    EXPECT_THROW(TFileStream(path, TFileMode::fmCreate), EFCreateError);
    char buffer[4];
    exclusive.ReadBuffer(buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), "data");
  }
  EXPECT_NO_THROW(TFileStream(path, TFileMode::fmOpenReadExclusive));  // released on close
}

// The installer holds its own file so: others may read it (a scanner), nobody may change,
// rename or delete it until the installer lets go.
TEST(Win32Files, DenyWriteReadLetsOthersReadButNotChangeRenameOrDelete) {
  TempDir dir;
  const std::string path = Native(dir, "installer.exe");
  const std::string moved = Native(dir, "moved.exe");
  WriteFile(path, "data");
  {
    TFileStream held(path, TFileMode::fmOpenReadDenyWrite);
    EXPECT_NO_THROW(TFileStream(path, TFileMode::fmOpenRead));
    EXPECT_THROW(TFileStream(path, TFileMode::fmCreate), EFCreateError);
    EXPECT_EQ(MoveFileExW(WideFromCp1252(path).c_str(), WideFromCp1252(moved).c_str(), 0), FALSE);
    EXPECT_EQ(DeleteFileW(WideFromCp1252(path).c_str()), FALSE);
    char buffer[4];
    held.ReadBuffer(buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), "data");
  }
  EXPECT_NE(MoveFileExW(WideFromCp1252(path).c_str(), WideFromCp1252(moved).c_str(), 0), FALSE);
}

TEST(Win32Files, OpeningFailuresNameTheFile) {
  TempDir dir;
  const struct {
    std::string path;
    TFileMode mode;
    const char* reason;
  } cases[] = {
      {Native(dir, "missing.dat"), TFileMode::fmOpenRead, "Cannot open file"},
      {dir.Path(), TFileMode::fmOpenRead, "Is a directory"},
      {Native(dir, "no\\such\\dir\\new.dat"), TFileMode::fmCreate, "Cannot create file"},
  };
  for (const auto& c : cases) {
    try {
      TFileStream f(c.path, c.mode);
      ADD_FAILURE() << c.path << " opened";
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
    }
  }
}

// An interrupted program's handler (Ctrl-C, logoff) removes the files it was writing by name
// while their handles are still open.
TEST(Win32Files, FilesBeingWrittenCanBeRemovedByName) {
  TempDir dir;
  {
    TReplacementFile file(Native(dir, "out.dat"));
    file.Stream().WriteBuffer("abc", 3);
    TFileStream copy(Native(dir, "vek.dat"), TFileMode::fmCreate);
    copy.WriteBuffer("abc", 3);
    static std::vector<std::string> pending;
    pending.clear();
    ForEachPendingFile([](const char* path) { pending.emplace_back(path); });
    ASSERT_EQ(pending.size(), 1u);
    for (const std::string& path : {pending[0], Native(dir, "vek.dat")})
      EXPECT_TRUE(DeleteFileW(WideFromCp1252(path).c_str())) << path << ": " << GetLastError();
    copy.WriteBuffer("def", 3);  // the writer goes on undisturbed
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    left.push_back(entry.path().filename().string());
  EXPECT_TRUE(left.empty()) << left[0];
}

TEST(Win32Files, FreeSpaceOfDrivesAndPaths) {
  TempDir dir;
  EXPECT_GT(DiskFree(3), 0);  // C:
  EXPECT_GT(DiskFree(0), 0);  // the current drive
  EXPECT_EQ(DiskFree(27), -1);
  // A path that does not exist yet: the free space of its nearest existing directory.
  EXPECT_GT(FreeBytesAt(Native(dir, "not\\yet\\there.dat")), 0);
  EXPECT_GT(FreeBytesAt("C:\\temp\\vek.dat"), 0);

  // A drive letter with nothing behind it.
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'Q'; letter <= 'Y'; ++letter) {
    if (drives & (1u << (letter - 'A'))) continue;
    EXPECT_EQ(DiskFree(static_cast<uint8_t>(letter - 'A' + 1)), -1) << letter;
    EXPECT_EQ(FreeBytesAt(std::string(1, letter) + ":\\x\\y.dat"), -1) << letter;
    break;
  }
}

TEST(Win32Files, ModificationDateRoundTrips) {
  TempDir dir;
  const std::string path = Native(dir, "dated.txt");
  const int32_t stamp = static_cast<int32_t>((20u << 25) | (6u << 21) | (6u << 16) | (13u << 11) |
                                             (45u << 5) | 10u);  // 2000-06-06 13:45:20
  {
    TFileStream f(path, TFileMode::fmCreate);
    ASSERT_EQ(FileSetDate(f, stamp), 0);
  }
  EXPECT_EQ(FileGetDate(path), stamp);
}

TEST(Win32Files, DirectoriesAndTheCurrentDirectory) {
  TempDir dir;
  const std::string sub = Native(dir, "sub");
  EXPECT_TRUE(CreateDir(sub));
  EXPECT_FALSE(CreateDir(sub));  // exists
  const std::string before = GetCurrentDir();
  ASSERT_TRUE(ChDir(sub));
  WriteFile("here.txt", "x");  // relative to the new current directory
  EXPECT_TRUE(FileExists(sub + "\\here.txt"));
  ASSERT_TRUE(ChDir(before, TPathForm::Host));
  EXPECT_EQ(GetCurrentDir(), before);
  EXPECT_FALSE(DeleteFile(sub));  // a directory is no file
}

// Started by the wait test: a program that runs for a while.
TEST(Win32Process, DISABLED_RunsForTheWaitTest) {
  Sleep(1500);
}

// Started by the exit code tests: ends with the code of an access violation, or with all bits
// set; neither may read as anything else to the program that waits.
TEST(Win32Process, DISABLED_EndsWithAnAccessViolation) {
  ExitProcess(0xC0000005u);
}
TEST(Win32Process, DISABLED_EndsWithAllBitsSet) {
  ExitProcess(0xFFFFFFFFu);
}

// The command line that starts this program running one of its disabled tests.
std::string ArgumentsFor(const std::string& test) {
  return "--gtest_also_run_disabled_tests --gtest_filter=Win32Process." + test;
}
std::string RunningTest(const std::string& test) {
  return "\"" + ModuleFileName() + "\" " + ArgumentsFor(test);
}

// Waits for a started program as the stub does: on its handle, then the usage count.
uint32_t ExitStatusOf(uint16_t instance) {
  const uint32_t start = GetTickCount();
  while (GetModuleUsage(instance) != 0) {
    EXPECT_TRUE(WaitForProgramOrInput(instance, 1000));
    if (GetTickCount() - start > 60000) {
      ADD_FAILURE() << "the started program never ended";
      return 0;
    }
  }
  uint32_t status = 0;
  EXPECT_TRUE(GetExitStatus(instance, status));
  return status;
}

TEST(Win32Process, LaunchFailuresKeepTheirCodes) {
  TempDir dir;
  WriteFile(Native(dir, "text.exe"), "not a program, only text\r\n");
  ASSERT_TRUE(CreateDir(Native(dir, "folder.exe")));
  const struct {
    std::string commandLine;
    uint16_t code;
  } cases[] = {
      {Native(dir, "missing.exe"), kExecFileNotFound},
      {Native(dir, "no\\such\\dir\\setup.exe"), kExecPathNotFound},
      {Native(dir, "text.exe"), kExecBadFormat},
      {Native(dir, "folder.exe"), kExecAccessDenied},
      {"", kExecFileNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(WinExec(c.commandLine, SW_SHOW), c.code) << c.commandLine;
}

TEST(Win32Process, StartedProgramIsWaitedForUntilItEnds) {
  const std::string self = ModuleFileName();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(FileGetAttr(self, TPathForm::Host) & faDirectory, 0);
  const uint16_t instance = WinExec("\"" + self + "\" --gtest_also_run_disabled_tests " +
                                        "--gtest_filter=Win32Process.DISABLED_RunsForTheWaitTest",
                                    SW_HIDE);
  ASSERT_GE(instance, kFirstInstance);
  EXPECT_EQ(GetModuleUsage(instance), 1);  // it sleeps longer than this takes
  const uint32_t start = GetTickCount();
  while (GetModuleUsage(instance) != 0) {
    ASSERT_LT(GetTickCount() - start, 60000u) << "the started program never ended";
    Sleep(20);
  }
  EXPECT_GE(GetTickCount() - start, 500u);
  EXPECT_EQ(GetModuleUsage(instance), 0);  // and stays ended once its handle is closed
  EXPECT_EQ(GetModuleUsage(static_cast<uint16_t>(instance + 1)), 0);  // never handed out
  EXPECT_EQ(GetModuleUsage(5), 0);
}

TEST(Win32Process, ExitCodesComeBackWithAllTheir32Bits) {
  const struct {
    const char* test;
    uint32_t status;
  } cases[] = {
      {"DISABLED_EndsWithAnAccessViolation", 0xC0000005u},
      {"DISABLED_EndsWithAllBitsSet", 0xFFFFFFFFu},
      {"DISABLED_RunsForTheWaitTest", 0},
  };
  for (const auto& c : cases) {
    const uint16_t instance = WinExec(RunningTest(c.test), SW_HIDE);
    ASSERT_GE(instance, kFirstInstance) << c.test;
    EXPECT_EQ(ExitStatusOf(instance), c.status) << c.test;
    EXPECT_TRUE(WaitForProgramOrInput(instance, 60000));  // ended: returns at once
  }
  uint32_t status = 0;
  EXPECT_FALSE(GetExitStatus(5, status));
  EXPECT_FALSE(WaitForProgramOrInput(5, 60000));  // no program of WinExec's: at once
}

TEST(Win32Process, TheWaitEndsWithTheProgram) {
  const uint16_t instance = WinExec(RunningTest("DISABLED_RunsForTheWaitTest"), SW_HIDE);
  ASSERT_GE(instance, kFirstInstance);
  const uint32_t start = GetTickCount();
  // No window and no input here: only the program's end can end the wait before its timeout.
  EXPECT_TRUE(WaitForProgramOrInput(instance, 30000));
  EXPECT_LT(GetTickCount() - start, 25000u);
  EXPECT_GE(GetTickCount() - start, 500u);
  EXPECT_EQ(GetModuleUsage(instance), 0);
}

// The system calls WinExec makes, replaced: what they were given, and how they answer.
struct TLaunchScript {
  DWORD CreateError = 0;  // 0: the real start
  DWORD ShellError = 0;   // 0: the real shell start
  std::wstring Application;
  std::wstring CommandLine;
  int ShellCalls = 0;
  SHELLEXECUTEINFOW Shell{};
  std::wstring File;
  std::wstring Parameters;
} gScript;

BOOL WINAPI ScriptedCreateProcess(LPCWSTR application, LPWSTR commandLine,
                                  LPSECURITY_ATTRIBUTES process, LPSECURITY_ATTRIBUTES thread,
                                  BOOL inherit, DWORD flags, LPVOID environment, LPCWSTR directory,
                                  LPSTARTUPINFOW startup, LPPROCESS_INFORMATION info) {
  gScript.Application = application ? application : L"(null)";
  gScript.CommandLine = commandLine;
  if (gScript.CreateError) {
    SetLastError(gScript.CreateError);
    return FALSE;
  }
  return SystemLaunchCalls().CreateProcess(application, commandLine, process, thread, inherit,
                                           flags, environment, directory, startup, info);
}

BOOL WINAPI ScriptedShellExecuteEx(SHELLEXECUTEINFOW* info) {
  ++gScript.ShellCalls;
  gScript.Shell = *info;
  gScript.File = info->lpFile ? info->lpFile : L"";
  gScript.Parameters = info->lpParameters ? info->lpParameters : L"";
  if (gScript.ShellError) {
    SetLastError(gScript.ShellError);
    return FALSE;
  }
  return SystemLaunchCalls().ShellExecuteEx(info);
}

class Win32Launch : public ::testing::Test {
 protected:
  void SetUp() override {
    gScript = TLaunchScript();
    LaunchCalls() = {ScriptedCreateProcess, ScriptedShellExecuteEx};
  }
  void TearDown() override { LaunchCalls() = SystemLaunchCalls(); }
};

TEST_F(Win32Launch, TheProgramIsNamedOnItsOwn) {
  const std::string line = RunningTest("DISABLED_RunsForTheWaitTest");
  const uint16_t instance = WinExec(line, SW_HIDE);
  ASSERT_GE(instance, kFirstInstance);
  EXPECT_EQ(gScript.Application, std::filesystem::path(ModuleFileName()).wstring());
  EXPECT_EQ(gScript.CommandLine, WideFromCp1252(line));
  EXPECT_EQ(gScript.ShellCalls, 0);
  EXPECT_EQ(ExitStatusOf(instance), 0u);
}

TEST_F(Win32Launch, AProgramThatNeedsElevationIsStartedByTheShellAndWaitedFor) {
  gScript.CreateError = 740;  // ERROR_ELEVATION_REQUIRED
  const uint16_t instance = WinExec(RunningTest("DISABLED_EndsWithAnAccessViolation"), SW_SHOW);
  ASSERT_GE(instance, kFirstInstance);
  EXPECT_EQ(LastExecSystemError(), 0u);
  ASSERT_EQ(gScript.ShellCalls, 1);
  EXPECT_EQ(gScript.File, std::filesystem::path(ModuleFileName()).wstring());
  EXPECT_EQ(gScript.Parameters, WideFromCp1252(ArgumentsFor("DISABLED_EndsWithAnAccessViolation")));
  EXPECT_EQ(gScript.Shell.lpVerb, nullptr);  // the default verb: the system asks as it must
  EXPECT_NE(gScript.Shell.fMask & SEE_MASK_NOCLOSEPROCESS, 0u);
  EXPECT_NE(gScript.Shell.fMask & SEE_MASK_FLAG_NO_UI, 0u);
  EXPECT_EQ(gScript.Shell.nShow, SW_SHOW);
  EXPECT_EQ(ExitStatusOf(instance), 0xC0000005u);
}

TEST_F(Win32Launch, RefusedStartsAreLaunchErrorsWithTheSystemsCode) {
  const struct {
    DWORD create, shell;
    uint16_t code;
    uint32_t systemError;
  } cases[] = {
      {740, 1223, kExecAccessDenied, 1223},  // the elevation prompt declined
      {740, 1260, kExecAccessDenied, 1260},  // blocked by policy
      {740, 740, kExecAccessDenied, 740},    // the shell cannot elevate either
      {1260, 0, kExecAccessDenied, 1260},
      {577, 0, kExecAccessDenied, 577},      // the image's hash does not match its signature
      {225, 0, kExecAccessDenied, 225},      // a virus scanner refused it
      {1392, 0, kExecOutOfResources, 1392},  // no code of its own: the system's tells it
      {ERROR_ACCESS_DENIED, 0, kExecAccessDenied, 0},
      {ERROR_BAD_EXE_FORMAT, 0, kExecBadFormat, 0},
      {740, ERROR_NOT_ENOUGH_MEMORY, kExecOutOfMemory, 0},
  };
  for (const auto& c : cases) {
    gScript.CreateError = c.create;
    gScript.ShellError = c.shell;
    gScript.ShellCalls = 0;
    EXPECT_EQ(WinExec(RunningTest("DISABLED_RunsForTheWaitTest"), SW_SHOW), c.code) << c.create;
    EXPECT_EQ(LastExecSystemError(), c.systemError) << c.create << " " << c.shell;
    EXPECT_EQ(gScript.ShellCalls, c.create == 740 ? 1 : 0) << c.create;
  }
  // The next start that succeeds forgets the last refusal.
  gScript = TLaunchScript();
  const uint16_t instance = WinExec(RunningTest("DISABLED_RunsForTheWaitTest"), SW_HIDE);
  ASSERT_GE(instance, kFirstInstance);
  EXPECT_EQ(LastExecSystemError(), 0u);
  EXPECT_EQ(ExitStatusOf(instance), 0u);
}

TEST(Win32Process, LibrariesComeOnlyFromTheSystemDirectory) {
  EXPECT_TRUE(HostExportsGetVersionEx());
  // A library planted in the current directory (the downloads folder the installer runs from).
  TempDir dir;
  wchar_t system[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring planted = std::filesystem::path(dir.Path()).wstring() + L"\\planted.dll";
  ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\version.dll").c_str(), planted.c_str(), TRUE));
  const std::string before = GetCurrentDir();
  ASSERT_TRUE(ChDir(dir.Path()));
  RestrictLibrarySearch();
  EXPECT_EQ(LoadLibraryW(L"planted.dll"), nullptr);
  EXPECT_NE(LoadLibraryW(L"version.dll"), nullptr);  // the system's own still load
  ASSERT_TRUE(ChDir(before, TPathForm::Host));
}

// Another user's installer: its mutex is there, and this account may not open it (an empty DACL
// denies everyone).
class TForeignMutex {
 public:
  explicit TForeignMutex(const std::wstring& name) {
    InitializeAcl(&acl_, sizeof acl_, ACL_REVISION);
    InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor_, TRUE, &acl_, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor_, FALSE};
    mutex_.Reset(CreateMutexW(&attributes, FALSE, name.c_str()));
  }
  bool Created() const { return static_cast<bool>(mutex_); }

 private:
  ACL acl_{};
  SECURITY_DESCRIPTOR descriptor_{};
  TWin32Handle mutex_;
};

TEST(Win32InstanceLock, EverySessionSeesItAndAForeignMutexIsHeldElsewhere) {
  TempDir dir;
  const std::wstring name = InstanceLockMutexName(dir.Path());
  EXPECT_EQ(name.rfind(L"Global\\presetup-", 0), 0u);
  TForeignMutex foreign(name);
  ASSERT_TRUE(foreign.Created()) << GetLastError();
  TWin32Handle probe(CreateMutexW(nullptr, TRUE, name.c_str()));
  if (probe) GTEST_SKIP() << "this system lets every account open the mutex";
  ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  TInstanceLock lock;
  std::string error;
  EXPECT_EQ(lock.TryAcquire(dir.Path(), &error), TInstanceLock::TResult::HeldElsewhere) << error;
  EXPECT_FALSE(lock.Held());
}

TEST(Win32InstanceLock, AnInstallerFindingAForeignLockEndsWithItsStatus) {
  std::string root;
  ASSERT_TRUE(DriveRoot('C', root));
  TForeignMutex foreign(InstanceLockMutexName(root));
  ASSERT_TRUE(foreign.Created()) << GetLastError();
  TWin32Handle probe(CreateMutexW(nullptr, TRUE, InstanceLockMutexName(root).c_str()));
  if (probe) GTEST_SKIP() << "this system lets every account open the mutex";
  FILE* messages = std::tmpfile();
  ASSERT_NE(messages, nullptr);
  {
    TUnattendedWindowSystem ws(messages);
    TSystemServices system;
    EXPECT_EQ(RunPreSetup(ws, system), kExitAnotherInstaller);
  }
  std::rewind(messages);
  char line[512] = {};
  ASSERT_NE(std::fgets(line, sizeof line, messages), nullptr);
  EXPECT_NE(std::string(line).find("Another installer is running"), std::string::npos) << line;
  std::fclose(messages);
}

}  // namespace
}  // namespace presetup
