// The Win32 platform layer, run under Windows or Wine: native paths, Windows-1252 program names
// and UTF-8 host names through the W functions, paths past MAX_PATH, text on the standard
// streams, the read-only attribute, exclusive opening, free space, and starting and waiting for
// a program.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console_output.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/host_files.h"
#include "platform/process.h"
#include "platform/stream.h"
#include "platform/support_win32.h"
#include "tests/support/temp_dir.h"

// After our headers: <windows.h> defines macros named like some of our constants.
#include <windows.h>
#undef DeleteFile

namespace presetup {
namespace {

using testing::TempDir;

std::string Native(const TempDir& dir, const std::string& name) {
  std::string path = dir.Path() + "\\" + name;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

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

}  // namespace
}  // namespace presetup
