// A packed installer under faults: cut short at every offset of its payload and at a stride
// through the stub, with its trailer put back behind the cut so that the stub still finds a
// payload; and installers whose sizes are a byte off or whose files in C:\temp are read-only.
// Each runs unattended as a real process on a drive C of its own.
//
// What must hold: the setup program never runs after "File corrupted!", no run that was not
// given the intact installer ends with status 0, every run of the stub ends with a documented
// status, and nothing is left in C:\temp that the clean-up would remove.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "payload/payload_layout.h"
#include "stub/exit_status.h"
#include "tests/support/packed_installer.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace presetup {
namespace {

using testing::PackBytes;
using testing::PackInstaller;
using testing::QuillboxStrings;
using testing::StoredArchive;
using testing::TempDir;

const std::string kCorrupted = "Invalid file: File corrupted! Try download again!\n";

// A setup program that only notes that it ran, kept short so that the payload is.
const std::string kNotingSetup = "#!/bin/sh\ntouch \"$(dirname \"$0\")/../setup-ran\"\n";

bool Documented(int status) {
  return status >= kExitSuccess && status <= kExitAnotherInstaller;
}

// The files below drive C's temp folder, relative and sorted ("" when there are none).
std::string TempFiles(const TempDir& drive) {
  std::string out;
  if (!drive.Exists("temp")) return out;
  for (const std::string& file : drive.Files())
    if (file.rfind("temp/", 0) == 0) out += (out.empty() ? "" : " ") + file.substr(5);
  return out;
}

struct TOutcome {
  int status = -1;
  std::string err;
};

// Runs an installer with one option (--unattended unless told) and drive C at driveC, without
// a shell in between: the sweep starts it some thousand times. A run that hangs is killed and
// reported as status -1.
TOutcome RunUnattended(const std::string& installer, const std::string& driveC, const TempDir& io,
                       std::string option = "--unattended") {
  std::vector<std::string> env = {"PRESETUP_DRIVE_C=" + driveC};
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("PRESETUP_", 0) != 0) env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = installer;
  char* argv[] = {program.data(), option.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const std::string errFile = io / "err";
  posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  pid_t pid = 0;
  TOutcome outcome;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    outcome.status = 126;  // as a shell reports a program it cannot start
    return outcome;
  }
  int raw = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    const pid_t done = waitpid(pid, &raw, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &raw, 0);
      return outcome;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  const std::vector<uint8_t> err = io.Read("err");
  outcome.err.assign(err.begin(), err.end());
  return outcome;
}

// No core files from a cut stub that crashes, while it lives.
class TNoCoreFiles {
 public:
  TNoCoreFiles() {
    getrlimit(RLIMIT_CORE, &old_);
    rlimit none = old_;
    none.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &none);
  }
  ~TNoCoreFiles() { setrlimit(RLIMIT_CORE, &old_); }

 private:
  rlimit old_{};
};

// Replaces the installer file by its first `cut` bytes and the trailer.
void CutWithTrailer(const std::string& file, int64_t cut, const uint8_t trailer[4]) {
  const int fd = open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << file;
  ASSERT_EQ(ftruncate(fd, cut), 0);
  ASSERT_EQ(pwrite(fd, trailer, 4, cut), 4);
  close(fd);  // before the file is started: a file open for writing cannot be run
}

TEST(InstallerFaults, NoCutInstallerStartsTheSetupProgramOrEndsAsASuccess) {
  TempDir dir, io;
  const std::string installer =
      PackInstaller(dir, "setup", {{"vek.txt", "x"}, {"vek_s32.exe", kNotingSetup}});
  const std::vector<uint8_t> bytes = TempDir::ReadFile(installer);
  TMemoryStream stream(bytes);
  const TInstallerLayout layout = ReadInstallerLayout(stream);
  ASSERT_EQ(layout.Problem(), "");
  const auto intact = static_cast<int64_t>(bytes.size()) - kTrailerSize;
  const int64_t payload = layout.PayloadOffset;
  uint8_t trailer[4];
  std::copy(bytes.end() - 4, bytes.end(), trailer);

  // Every offset of the payload (the intact file first), then a stride through the stub down to
  // its first bytes.
  std::vector<int64_t> cuts;
  for (int64_t cut = intact; cut >= payload; --cut) cuts.push_back(cut);
  for (int64_t cut = payload - 1; cut > 0; cut -= 4093) cuts.push_back(cut);
  cuts.push_back(0);

  TNoCoreFiles noCores;
  std::map<std::string, int> tally;
  for (int64_t cut : cuts) {
    CutWithTrailer(installer, cut, trailer);
    TempDir drive;
    const TOutcome run = RunUnattended(installer, drive.Path(), io);
    const bool ran = drive.Exists("setup-ran");
    const bool corrupted = run.err.find(kCorrupted) != std::string::npos;
    const std::string where = "cut at " + std::to_string(cut) + " of " + std::to_string(intact) +
                              " (payload at " + std::to_string(payload) + "): status " +
                              std::to_string(run.status) + "\n" + run.err;
    if (cut == intact) {
      ASSERT_EQ(run.status, 0) << where;
      ASSERT_TRUE(ran) << where;
      tally["intact, setup ran"]++;
    } else if (cut >= payload) {
      // The stub is whole: it must say the payload is damaged and stop there.
      EXPECT_EQ(run.status, kExitDamaged) << where;
      EXPECT_TRUE(corrupted) << where;
      EXPECT_FALSE(ran) << where;
      tally[corrupted && !ran ? "payload cut, reported corrupted" : "payload cut, OTHER"]++;
    } else {
      // The stub itself is cut: it may not even start. It must not run anything or succeed.
      EXPECT_FALSE(ran) << where;
      EXPECT_NE(run.status, 0) << where;
      EXPECT_NE(run.status, -1) << where;  // hung
      tally[(Documented(run.status) ? "stub cut, status " : "stub cut, did not start: status ") +
            std::to_string(run.status)]++;
    }
    EXPECT_FALSE(ran && corrupted) << where;
    EXPECT_EQ(TempFiles(drive), "") << where;
    if (::testing::Test::HasFailure()) break;  // one cut's report is enough to go on
  }
  for (const auto& [what, count] : tally) std::printf("  %-40s %d\n", what.c_str(), count);
  EXPECT_EQ(tally["intact, setup ran"], 1);
  EXPECT_EQ(tally["payload cut, reported corrupted"], intact - payload);
}

// Sizes a byte off, sizes of 0, and stale read-only files in C:\temp: the message, the damaged
// status, and neither expansion nor launch.
TEST(InstallerFaults, WrongSizesAndReadOnlyTargetsEndDamagedWithoutRunningAnything) {
  TempDir dir;
  const std::vector<uint8_t> setup =
      StoredArchive({{"vek.txt", "x"}, {"vek_s32.exe", kNotingSetup}});
  const std::vector<uint8_t> data(7030, 0x5A);
  const std::string setupSize = std::to_string(setup.size());
  auto withSizes = [&](const std::string& name, const std::string& setupText,
                       const std::string& dataText) {
    return PackBytes(dir, name, setup, data, QuillboxStrings(setupText, dataText));
  };
  const std::string good = PackBytes(dir, "good", setup, data);
  const std::string oneShort = std::to_string(setup.size() - 1);
  const std::string oneLong = std::to_string(setup.size() + 1);
  const struct {
    const char* what;
    std::string installer;
    const char* readOnly;  // a stale read-only file in C:\temp
    const char* left;      // what C:\temp holds afterwards
  } cases[] = {
      {"data size one short", withSizes("data-short", setupSize, "7029"), nullptr, ""},
      {"data size one long", withSizes("data-long", setupSize, "7031"), nullptr, ""},
      {"setup size one short", withSizes("setup-short", oneShort, "7030"), nullptr, ""},
      {"setup size one long", withSizes("setup-long", oneLong, "7030"), nullptr, ""},
      {"data size 0", withSizes("data-0", setupSize, "0"), nullptr, ""},
      {"setup size 0", withSizes("setup-0", "0", "7030"), nullptr, ""},
      {"both sizes 0", withSizes("both-0", "0", "0"), nullptr, ""},
      {"stale read-only zdata1.dsk", good, "zdata1.dsk", "zdata1.dsk"},
      {"stale read-only vek.dat", good, "vek.dat", "vek.dat"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir drive, io;
    if (c.readOnly) {
      drive.Write(std::string("temp/") + c.readOnly, "stale");
      ASSERT_EQ(chmod((drive / (std::string("temp/") + c.readOnly)).c_str(), 0444), 0);
    }
    const TOutcome run = RunUnattended(c.installer, drive.Path(), io);
    EXPECT_EQ(run.status, kExitDamaged) << run.err;
    EXPECT_EQ(run.err, kCorrupted);
    EXPECT_FALSE(drive.Exists("setup-ran"));
    EXPECT_EQ(TempFiles(drive), c.left);
    if (c.readOnly) {
      // The stale file is as it was: the copy neither used nor replaced it.
      const std::vector<uint8_t> kept = drive.Read(std::string("temp/") + c.readOnly);
      EXPECT_EQ(std::string(kept.begin(), kept.end()), "stale");
    } else {
      // What the run refuses, the check does not pass.
      const TOutcome check = RunUnattended(c.installer, drive.Path(), io, "--check");
      EXPECT_EQ(check.status, kExitDamaged) << check.err;
      EXPECT_NE(check.err.find("the archives "), std::string::npos) << check.err;
    }
  }
  // The same installer with its true sizes and a clean C:\temp installs.
  TempDir drive, io;
  const TOutcome run = RunUnattended(good, drive.Path(), io);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(drive.Exists("setup-ran"));
  EXPECT_EQ(TempFiles(drive), "");
}

}  // namespace
}  // namespace presetup
