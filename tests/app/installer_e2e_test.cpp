// The built stub, packed with the sample product and run as a real process with the console
// window system, driven through its standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/form1.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace presetup {
namespace {

using testing::ProcessResult;
using testing::RunProcess;
using testing::ShellQuote;
using testing::TempDir;

// The stub is built for size and without sanitizers in every configuration.
TEST(InstallerEndToEnd, TheStubFitsTheTrailer) {
  // The stub's size has an upper bound and must be above zero.
  struct stat st {};
  ASSERT_EQ(stat(PRESETUP_STUB, &st), 0);
  EXPECT_LE(st.st_size, 655605);
  EXPECT_GT(st.st_size, 0);
}

TEST(InstallerEndToEnd, TheBareStubCarriesNoPayloadAndEndsSilently) {
  std::vector<uint8_t> stub = TempDir::ReadFile(PRESETUP_STUB);
  ASSERT_FALSE(stub.empty());
  // A bare stub is told apart only by its last byte. When that byte is the marker value, the test
  // cannot tell whether a payload is present, so it is skipped rather than failed.
  if (stub.back() == 222) GTEST_SKIP() << "the stub happens to end in the marker byte";
  TempDir drive;
  drive.Write("temp/vek.dat", "old");
  // The prefix maps drive C onto the scratch directory and bounds the run at 60 seconds. The stale
  // file must still be deleted, nothing may be printed, and the exit status must be kExitDamaged.
  ProcessResult r = RunProcess(PRESETUP_STUB, {}, "ok\n",
                               "PRESETUP_DRIVE_C=" + ShellQuote(drive.Path()) + " timeout 60");
  EXPECT_EQ(r.code, kExitDamaged) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(drive.Exists("temp/vek.dat"));
}

class SampleInstaller : public ::testing::Test {
 protected:
  // The sample installer is built once for the whole suite. A failed build is only recorded here,
  // so that each test fails in SetUp with the build log instead of the suite stopping.
  static void SetUpTestSuite() {
    build_ = new TempDir;
    ProcessResult r =
        RunProcess("sh", {std::string(PRESETUP_SOURCE_DIR) + "/examples/build_sample.sh",
                          PRESETUP_KIT, PRESETUP_STUB, build_->Path()});
    built_ = r.code == 0;
    buildLog_ = r.out + r.err;
  }
  static void TearDownTestSuite() {
    delete build_;
    build_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(built_) << buildLog_; }

  // Each run forces the console dialog and feeds the given text as the user's answers.
  ProcessResult Run(const TempDir& drive, const std::string& input) {
    return RunProcess(
        *build_ / "quillbox-setup", {}, input,
        "PRESETUP_DRIVE_C=" + ShellQuote(drive.Path()) + " PRESETUP_UI=console timeout 60");
  }

  static TempDir* build_;
  static bool built_;
  static std::string buildLog_;
};

TempDir* SampleInstaller::build_ = nullptr;
bool SampleInstaller::built_ = false;
std::string SampleInstaller::buildLog_;

TEST_F(SampleInstaller, RunsTheSetupProgramWaitsForItAndCleansUp) {
  TempDir drive;
  drive.Write("temp/veksetup.bat", "@echo off");
  drive.Write("temp/mine.txt", "not the installer's");
  drive.Write("temp/vek_s16.exe", "left by an older installer");
  ProcessResult r = Run(drive, "ok\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("+- Preparing to run Quillbox Setup -"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("One moment please..."), std::string::npos);
  // A bar of 28 '#' characters between brackets shows the progress bar full.
  EXPECT_NE(r.out.find("[" + std::string(28, '#') + "]"), std::string::npos);
  EXPECT_NE(r.out.find("Quillbox Setup: finished"), std::string::npos) << r.out;
  // Any message box shown on the console would show this mark, so none was raised.
  EXPECT_EQ(r.out.find("(!)"), std::string::npos) << r.out;  // no message box
  EXPECT_EQ(r.out.find("Invalid file"), std::string::npos) << r.out;

  // The setup program ran from C:\temp, without arguments, with its files beside it, and had
  // finished before the stub ended.
  std::vector<uint8_t> note = drive.Read("temp/quillbox-setup.log");
  std::string text(note.begin(), note.end());
  EXPECT_NE(text.find("arguments: 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("found: setup.inf\nfound: veklst.dat\nfound: vek.txt\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("finished"), std::string::npos) << text;

  // substr(8) strips the 8 characters "C:\temp\" from each listed path, leaving the name inside
  // the scratch temp directory.
  for (const std::string& path : TempFileList())
    EXPECT_FALSE(drive.Exists("temp/" + path.substr(8))) << path;
  EXPECT_FALSE(drive.Exists("temp/vek.dat"));
  // Files that are not on the list survive the clean-up, the user's own file among them.
  EXPECT_TRUE(drive.Exists("temp/veksetup.bat"));
  EXPECT_TRUE(drive.Exists("temp/mine.txt"));
}

TEST_F(SampleInstaller, CancelAndEndOfInputEndWithoutInstalling) {
  const struct {
    const char* input;
    bool batDeleted;
  } cases[] = {
      {"cancel\n", true}, {"key c\n", true}, {"close\n", false}, {"", false}, {"esc\n", false}};
  for (const auto& c : cases) {
    TempDir drive;
    drive.Write("temp/veksetup.bat", "@echo off");
    drive.Write("temp/vek.dat", "stale");
    ProcessResult r = Run(drive, c.input);
    EXPECT_EQ(r.code, kExitCancelled) << c.input << r.err;
    EXPECT_EQ(drive.Exists("temp/veksetup.bat"), !c.batDeleted) << c.input;
    EXPECT_FALSE(drive.Exists("temp/vek.dat")) << c.input;
    EXPECT_FALSE(drive.Exists("temp/vek_s32.exe")) << c.input;
    EXPECT_EQ(r.out.find("One moment please"), std::string::npos) << c.input;
  }
}

}  // namespace
}  // namespace presetup
