/*
 * Checks WinExec and GetModuleUsage. WinExec starts a program named by a DOS path and returns an
 * instance handle, or an error code for each kind of failure. GetModuleUsage reports 1 while that
 * program runs and 0 once it has ended or for handles not in use. A script runs even without
 * execute permission, and a file starting with "MZ" is handed to the wine found on PATH.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/temp_dir.h"

namespace presetup {
namespace {

using testing::TempDir;

// Polls until the program has ended; false when it runs on for more than ten seconds.
bool WaitForEnd(uint16_t instance) {
  // 1000 turns of 10 ms make the ten-second limit.
  for (int i = 0; i < 1000; ++i) {
    if (GetModuleUsage(instance) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string ReadText(const TempDir& dir, const std::string& name) {
  std::vector<uint8_t> bytes = dir.Read(name);
  return std::string(bytes.begin(), bytes.end());
}

// Sets PATH for one test.
class ScopedPath {
 public:
  // An unset PATH is put back as an empty one.
  explicit ScopedPath(const std::string& path) : old_(getenv("PATH") ? getenv("PATH") : "") {
    setenv("PATH", path.c_str(), 1);
  }
  ~ScopedPath() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

TEST(Process, StartsAScriptByDosPathInTheCallersDirectoryWithTheDriveMapping) {
  TempDir drive(true);
  // Delivered by an archive: no execute permission.
  drive.Write("temp/vek_s32.exe",
              "#!/bin/sh\n{ echo \"args=$#\"; pwd; echo \"$PRESETUP_DRIVE_C\"; } > \"$(dirname "
              "\"$0\")/ran.txt\"\nsleep 1\n");
  // Mode 0644 takes execute permission away, so the start cannot rely on the file's mode.
  chmod((drive / "temp/vek_s32.exe").c_str(), 0644);
  uint16_t instance = WinExec("C:\\temp\\vek_s32.exe", SW_SHOW);
  ASSERT_GE(instance, kFirstInstance);
  EXPECT_EQ(GetModuleUsage(instance), 1);  // still sleeping
  ASSERT_TRUE(WaitForEnd(instance));
  EXPECT_EQ(GetModuleUsage(instance), 0);
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  char root[4096];
  ASSERT_NE(realpath(drive.Path().c_str(), root), nullptr);
  // "args=0" shows that no arguments were passed. The script ran in the test's own directory, not
  // its own, and it saw PRESETUP_DRIVE_C set to the resolved drive root.
  EXPECT_EQ(ReadText(drive, "temp/ran.txt"),
            "args=0\n" + std::string(cwd) + "\n" + std::string(root) + "\n");
}

TEST(Process, AnswersWinExecErrorCodes) {
  TempDir drive(true);
  drive.Write("temp/plain.exe", "just text, no executable format");
  drive.Write("temp/empty.exe", "");
  drive.Write("temp/windows.exe", "MZ\x90\x00 a Windows program");
  std::filesystem::create_directories(drive / "temp/dir.exe");
  TempDir noWine;
  // PATH names an empty directory, so no wine can be found for the "MZ" file.
  ScopedPath path(noWine.Path());
  const struct {
    const char* commandLine;
    uint16_t code;
  } cases[] = {
      {"C:\\temp\\missing.exe", kExecFileNotFound}, {"C:\\nodir\\vek_s32.exe", kExecPathNotFound},
      {"Q:\\vek_s32.exe", kExecPathNotFound},  // a drive that is not mapped
      {"C:\\temp\\plain.exe", kExecBadFormat},      {"C:\\temp\\empty.exe", kExecBadFormat},
      {"C:\\temp\\windows.exe", kExecBadFormat},  // no wine on PATH
      {"C:\\temp\\dir.exe", kExecAccessDenied},     {"", kExecFileNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(WinExec(c.commandLine, SW_SHOW), c.code) << c.commandLine;
}

TEST(Process, StartsAWindowsProgramThroughWine) {
  TempDir drive(true);
  TempDir bin;
  // This wine writes its arguments to wine-args, so the test sees what WinExec passed.
  bin.Write("wine", "#!/bin/sh\necho \"$@\" > \"" + (bin / "wine-args") + "\"\n");
  chmod((bin / "wine").c_str(), 0755);
  drive.Write("temp/vek_s32.exe", "MZ\x90\x00");
  std::string host = (drive / "temp/vek_s32.exe");
  char resolved[4096];
  ASSERT_NE(realpath(host.c_str(), resolved), nullptr);
  ScopedPath path(bin.Path() + ":/usr/bin:/bin");
  uint16_t instance = WinExec("C:\\temp\\vek_s32.exe", SW_SHOW);
  ASSERT_GE(instance, kFirstInstance);
  ASSERT_TRUE(WaitForEnd(instance));
  // wine gets a single argument: the resolved host path of the program.
  EXPECT_EQ(ReadText(bin, "wine-args"), std::string(resolved) + "\n");
}

TEST(Process, UnknownHandlesAreNotInUse) {
  EXPECT_EQ(GetModuleUsage(0), 0);
  EXPECT_EQ(GetModuleUsage(31), 0);
  EXPECT_EQ(GetModuleUsage(65535), 0);
  EXPECT_TRUE(HostExportsGetVersionEx());
}

}  // namespace
}  // namespace presetup
