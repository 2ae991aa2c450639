// presetup-kit under faults that come from outside the archive: a full disk and a termination
// signal in the middle of an entry. Neither may leave a damaged or temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "compress/archive_writer.h"
#include "samples/sample_data.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace presetup {
namespace {

using testing::ProcessResult;
using testing::TempDir;

void WriteSample(const TempDir& dir, const std::string& file, uint8_t method,
                 const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
  std::vector<TArchiveInput> inputs;
  for (const auto& [name, data] : entries) {
    TArchiveInput input;
    input.Name = name;
    input.Data = data;
    inputs.push_back(std::move(input));
  }
  TArchiveOptions options;
  options.MethodIndex = method;
  TMemoryStream out;
  WriteArchive(out, inputs, options);
  dir.Write(file, out.Data());
}

bool HasTemporary(const TempDir& dir) {
  for (const std::string& f : dir.Files())
    if (f.find("~ps") != std::string::npos) return true;
  return false;
}

TEST(KitFaults, AFullDiskFailsTheEntryAndLeavesNoPartialFile) {
  TempDir dir;
  WriteSample(dir, "a.spis", kMethodLZH,
              {{"a.txt", testing::PseudoText(4000, 1)},
               {"big.bin", testing::PseudoBinary(1 << 20, 2)},
               {"c.txt", testing::PseudoText(4000, 3)}});
  // The file size limit stands in for a full disk: writes past it fail.
  ProcessResult r = testing::RunProcess(PRESETUP_KIT, {"extract", dir / "a.spis", "-d", dir / "o"},
                                        "", "prlimit --fsize=300000");
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_NE(r.err.find("big.bin"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_TRUE(dir.Exists("o/a.txt"));
  EXPECT_FALSE(dir.Exists("o/big.bin"));
  EXPECT_FALSE(HasTemporary(dir));
}

TEST(KitFaults, ATerminationSignalInTheMiddleOfAnEntryLeavesNothingBehind) {
  TempDir dir;
  WriteSample(dir, "big.spis", kMethodRLE, {{"big.bin", std::vector<uint8_t>(64 << 20, 0)}});
  const std::string out = dir / "o";
  std::filesystem::create_directory(out);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    std::vector<std::string> args = {PRESETUP_KIT, "extract", dir / "big.spis", "-d", out};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, PRESETUP_KIT, nullptr, nullptr, argv.data(), environ), 0);
    // Stop the kit as soon as it writes the entry, so the signal surely arrives in the middle.
    bool writing = false;
    for (int i = 0; i < 20000 && !writing; ++i) {
      writing = HasTemporary(dir);
      if (!writing) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (writing) kill(pid, SIGSTOP);
    const bool inTheMiddle = writing && !dir.Exists("o/big.bin");
    kill(pid, signal);
    kill(pid, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (!inTheMiddle) {
      std::filesystem::remove(out + "/big.bin");
      GTEST_SKIP() << "the extraction ended before it could be stopped";
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    EXPECT_FALSE(dir.Exists("o/big.bin")) << signal;
    EXPECT_FALSE(HasTemporary(dir)) << signal;
  }
}

}  // namespace
}  // namespace presetup
