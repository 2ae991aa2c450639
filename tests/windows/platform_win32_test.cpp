// The Win32 platform layer, run under Windows or Wine: native paths, Windows-1252 names through
// the W functions, the read-only attribute, exclusive opening, free space, and starting and
// waiting for a program.
#include <gtest/gtest.h>

#include <string>

#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/stream.h"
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
  ASSERT_TRUE(ChDir(before));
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
  EXPECT_EQ(FileGetAttr(self) & faDirectory, 0);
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
  ASSERT_TRUE(ChDir(before));
}

}  // namespace
}  // namespace presetup
