// The built stub, packed with the sample product and run as a real process with the console
// window system, driven through its standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "payload/payload_layout.h"
#include "payload/stub_marker.h"
#include "stub/exit_status.h"
#include "stub/form1.h"
#include "tests/support/packed_installer.h"
#include "tests/support/run_process.h"
#include "tests/support/stub_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/walk_samples.h"

namespace presetup {
namespace {

using testing::kTestSetup;
using testing::PackBytes;
using testing::PackInstaller;
using testing::ProcessResult;
using testing::QuillboxStrings;
using testing::RunProcess;
using testing::ShellQuote;
using testing::TempDir;

// The stub is built for size and without sanitizers in every configuration.
TEST(InstallerEndToEnd, TheStubFitsTheTrailer) {
  struct stat st {};
  ASSERT_EQ(stat(PRESETUP_STUB, &st), 0);
  // The bound is inclusive, so a stub of exactly this many bytes still passes; the lower bound
  // rejects an empty build output.
  EXPECT_LE(st.st_size, 655605);
  EXPECT_GT(st.st_size, 0);
}

// pack knows a stub by its marker: the built flavours keep it through --gc-sections and
// stripping, and the kit, which must not pass for a stub, carries none.
TEST(InstallerEndToEnd, TheStubsCarryTheMarkerAndTheKitDoesNot) {
  // Reads the whole file and looks for the marker as one contiguous run of bytes anywhere in it,
  // so the result does not depend on where the linker placed the marker.
  auto carries = [](const std::string& path) {
    const std::vector<uint8_t> bytes = TempDir::ReadFile(path);
    const std::string marker = StubMarker();
    return std::search(bytes.begin(), bytes.end(), marker.begin(), marker.end()) != bytes.end();
  };
  const std::string console = PRESETUP_STUB;
  // Keeps everything up to and including the last slash of the console stub's path and appends
  // "presetup", so "/b/stub" becomes "/b/presetup"; with no slash, npos + 1 wraps to 0 and the
  // name is just "presetup".
  const std::string native = console.substr(0, console.find_last_of('/') + 1) + "presetup";
  EXPECT_TRUE(carries(console));
  // The native flavour is judged only when it was built; its absence is not a failure.
  if (std::filesystem::exists(native)) {
    EXPECT_TRUE(carries(native));
  }
  EXPECT_FALSE(carries(PRESETUP_KIT));
}

TEST(InstallerEndToEnd, TheBareStubCarriesNoPayloadAndEndsSilently) {
  // The bare stub is run as built, with nothing packed behind it.
  std::vector<uint8_t> stub = TempDir::ReadFile(PRESETUP_STUB);
  ASSERT_FALSE(stub.empty());
  // The expectations below assume that the last byte is not the marker byte named in the message,
  // so such a build is skipped rather than judged.
  if (stub.back() == 222) GTEST_SKIP() << "the stub happens to end in the marker byte";
  TempDir drive;
  // A stale vek.dat under the drive's temp directory must be gone after the run, even though the
  // stub had no payload to install.
  drive.Write("temp/vek.dat", "old");
  // PRESETUP_DRIVE_C points the stub's drive C at the temporary directory, and timeout 60 bounds
  // the run. The "ok" line would confirm a dialog, yet the output must stay empty.
  ProcessResult r = RunProcess(PRESETUP_STUB, {}, "ok\n",
                               "PRESETUP_DRIVE_C=" + ShellQuote(drive.Path()) + " timeout 60");
  EXPECT_EQ(r.code, kExitDamaged) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(drive.Exists("temp/vek.dat"));
}

// Builds the sample installer once for the whole suite and gives each test a helper that runs it
// against its own temporary drive C.
class SampleInstaller : public ::testing::Test {
 protected:
  // Runs once before the suite's first test. A failed build is only recorded here, with its
  // combined output, so that each test reports it through SetUp instead of the suite aborting.
  static void SetUpTestSuite() {
    build_ = new TempDir;
    ProcessResult r =
        RunProcess("sh", {std::string(PRESETUP_SOURCE_DIR) + "/examples/build_sample.sh",
                          PRESETUP_KIT, PRESETUP_STUB, build_->Path()});
    built_ = r.code == 0;
    buildLog_ = r.out + r.err;
  }
  static void TearDownTestSuite() {
    // build_ is set back to null, so a later start of the suite allocates a fresh directory.
    delete build_;
    build_ = nullptr;
  }
  // Every test stops at once with the build log when the build failed, so none runs against a
  // missing installer.
  void SetUp() override { ASSERT_TRUE(built_) << buildLog_; }

  ProcessResult Run(const TempDir& drive, const std::string& input,
                    const std::vector<std::string>& args = {}) {
    // PRESETUP_UI=console selects the console window system, so the dialog takes its answers from
    // the given input and draws on standard output.
    return RunProcess(
        Installer(), args, input,
        "PRESETUP_DRIVE_C=" + ShellQuote(drive.Path()) + " PRESETUP_UI=console timeout 60");
  }
  // The installer fed by a shell pipe: `feed | installer`.
  ProcessResult RunFedBy(const TempDir& drive, const std::string& feed) {
    // The installer's own input is the pipe, and the process input is empty. The feed is inserted
    // unquoted, so it may be any shell command, such as "yes garbage".
    return RunProcess(
        "sh", {"-c", feed + " | " + ShellQuote(Installer())}, "",
        "PRESETUP_DRIVE_C=" + ShellQuote(drive.Path()) + " PRESETUP_UI=console timeout 60");
  }
  // The file that build_sample.sh leaves in the build directory.
  static std::string Installer() { return *build_ / "quillbox-setup"; }

  // All three are static, shared by every test of the suite, and set in SetUpTestSuite.
  static TempDir* build_;
  static bool built_;
  static std::string buildLog_;
};

TempDir* SampleInstaller::build_ = nullptr;
bool SampleInstaller::built_ = false;
std::string SampleInstaller::buildLog_;

TEST_F(SampleInstaller, RunsTheSetupProgramWaitsForItAndCleansUp) {
  TempDir drive;
  // veksetup.bat and mine.txt must survive the run; the leftover vek_s16.exe is there to see
  // whether cleanup also takes files from earlier installers.
  drive.Write("temp/veksetup.bat", "@echo off");
  drive.Write("temp/mine.txt", "not the installer's");
  drive.Write("temp/vek_s16.exe", "left by an older installer");
  ProcessResult r = Run(drive, "ok\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("+- Preparing to run Quillbox Setup -"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("One moment please..."), std::string::npos);
  // A completed progress bar: 28 '#' characters between brackets.
  EXPECT_NE(r.out.find("[" + std::string(28, '#') + "]"), std::string::npos);
  EXPECT_NE(r.out.find("Quillbox Setup: finished"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("(!)"), std::string::npos) << r.out;  // no message box
  EXPECT_EQ(r.out.find("Invalid file"), std::string::npos) << r.out;

  // The setup program ran from C:\temp, without arguments, with its files beside it, and had
  // finished before the stub ended.
  std::vector<uint8_t> note = drive.Read("temp/quillbox-setup.log");
  std::string text(note.begin(), note.end());
  // The sample setup program writes this log beside itself. "arguments: 0" shows it was started
  // without arguments, the found lines show its files lay beside it, and "finished", with the zero
  // exit above, shows the stub waited for it.
  EXPECT_NE(text.find("arguments: 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("found: setup.inf\nfound: veklst.dat\nfound: vek.txt\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("finished"), std::string::npos) << text;

  // The first eight characters of each listed path are dropped, and the rest is looked up under
  // temp/.
  for (const std::string& path : TempFileList())
    EXPECT_FALSE(drive.Exists("temp/" + path.substr(8))) << path;
  EXPECT_FALSE(drive.Exists("temp/vek.dat"));
  EXPECT_TRUE(drive.Exists("temp/veksetup.bat"));
  EXPECT_TRUE(drive.Exists("temp/mine.txt"));
}

TEST_F(SampleInstaller, CancelAndEndOfInputEndWithoutInstalling) {
  // Two of the answers delete veksetup.bat and three leave it, yet every case ends cancelled,
  // removes vek.dat and never expands the setup program.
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
    // No case reaches the expansion step, so its message never appears.
    EXPECT_EQ(r.out.find("One moment please"), std::string::npos) << c.input;
  }
}

// Every name and size under a directory, to show that a run wrote nothing.
std::string Listing(const std::string& dir) {
  // Paths are made relative by cutting off dir's length. Directories end in "/" and files in
  // "=size". Sorting removes the iteration order: a 3-byte file temp/a gives
  // "/temp/\n/temp/a=3\n". An error opening dir goes into ec, not an exception, and the result is
  // then empty.
  std::vector<std::string> entries;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
    entries.push_back(e.path().string().substr(dir.size()) +
                      (e.is_directory() ? "/" : "=" + std::to_string(e.file_size())));
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const std::string& entry : entries) out += entry + "\n";
  return out;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Counts matches that do not overlap, because the search resumes after each match: Count("aaaa",
  // "aa") is 2. The step is what's size, so what must be non-empty.
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

TEST_F(SampleInstaller, ScriptsAnswerTheDialogThroughAPipe) {
  // Each feed is a shell command whose output becomes the installer's input; status is the exit
  // status expected from the installer.
  const struct {
    const char* feed;
    int status;
  } cases[] = {{"yes", 0},
               {"printf '\\n'", 0},
               {"echo ok", 0},
               {"echo cancel", kExitCancelled},
               {"echo no", kExitCancelled},
               // Never ends and is never understood: closed after a hundred lines.
               {"yes garbage", kExitCancelled}};
  for (const auto& c : cases) {
    TempDir drive;
    ProcessResult r = RunFedBy(drive, c.feed);
    EXPECT_EQ(r.code, c.status) << c.feed << r.out << r.err;
    // The finished message appears exactly in the cases that end with status 0.
    EXPECT_EQ(r.out.find("Quillbox Setup: finished") != std::string::npos, c.status == 0)
        << c.feed << r.out;
    // vek_s32.exe is never left in temp, whether it was removed after a run or never expanded
    // because of a cancel.
    EXPECT_FALSE(drive.Exists("temp/vek_s32.exe")) << c.feed;
  }
}

TEST_F(SampleInstaller, TenThousandLinesOfGarbageEndAfterAHundred) {
  std::string garbage;
  // Lines are numbered so that each one is distinct, from "garbage 0" to "garbage 9999".
  for (int i = 0; i < 10000; ++i) garbage += "garbage " + std::to_string(i) + "\n";
  TempDir drive;
  ProcessResult r = Run(drive, garbage);
  EXPECT_EQ(r.code, kExitCancelled) << r.err;
  // Exactly 100 lines are answered as unknown; the rest of the 10,000 are never read as answers.
  EXPECT_EQ(Count(r.out, "unknown input"), 100u);
  EXPECT_NE(r.out.find("100 lines in a row not understood"), std::string::npos);
  EXPECT_EQ(r.out.find("One moment please"), std::string::npos);
}

TEST_F(SampleInstaller, HelpVersionAndUsageErrorsWriteNothing) {
  // Each case holds the arguments, the expected status, and one piece of text that must appear on
  // stdout and one that must appear on stderr; an empty piece is always found.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {{"--help"}, 0, "Exit status", ""},
      {{"-h"}, 0, "--extract DIR", ""},
      {{"--version"}, 0, "quillbox-setup (presetup ", ""},
      {{"--bogus"}, kExitUsage, "", "quillbox-setup: unknown option '--bogus'\nusage: "},
      {{"/S"}, kExitUsage, "", "unexpected argument '/S'"},  // only on Windows
      {{"now"}, kExitUsage, "", "unexpected argument 'now'"},
      {{"--extract"}, kExitUsage, "", "'--extract' needs a directory"},
      {{"--force"}, kExitUsage, "", "'--force' goes with '--extract' only"},
      {{"--list", "--check"}, kExitUsage, "", "cannot be combined"},
      {{"--unattended", "--list"}, kExitUsage, "", "goes with no other action"},
      {{"--help=x"}, kExitUsage, "", "takes no value"},
  };
  for (const auto& c : cases) {
    TempDir drive;
    ProcessResult r = Run(drive, "ok\n", c.args);
    // c.args[0] labels the failures, so every case needs at least one argument.
    EXPECT_EQ(r.code, c.status) << c.args[0] << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args[0] << r.out;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args[0] << r.err;
    // A usage error writes exactly two lines to stderr.
    if (c.status == kExitUsage) {
      EXPECT_EQ(Count(r.err, "\n"), 2u) << r.err;  // the error and the usage
    }
    // No option in the table may create anything under drive C.
    EXPECT_EQ(Listing(drive.Path()), "") << c.args[0];
  }
  // The help names every status the program can end with.
  TempDir drive;
  ProcessResult help = Run(drive, "", {"--help"});
  // Each status must head its own line of the help, indented by two spaces and followed by two
  // more: status 0 is looked for as "\n  0  ".
  for (int status : {kExitSuccess, kExitCancelled, kExitUsage, kExitDamaged, kExitExpansionFailed,
                     kExitLaunchFailed, kExitDriveUnusable, kExitAnotherInstaller})
    EXPECT_NE(help.out.find("\n  " + std::to_string(status) + "  "), std::string::npos) << status;
}

TEST_F(SampleInstaller, ListShowsTheTextsAndEveryEntryWritingNothing) {
  TempDir drive;
  ProcessResult r = Run(drive, "", {"--list"});
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* shown :
       {"caption         \"Preparing to run Quillbox Setup\"", "cancel_caption  \"Can&cel\"",
        "setup archive: ", "  LZH  vek_s32.exe\n", "  LZH  vek.txt\n",
        "data archive: ", "archive at offset 0:", "  LZH  quillbox.hlp\n", "  LZH  qbxfonts.dat\n"})
    EXPECT_NE(r.out.find(shown), std::string::npos) << shown << "\n" << r.out;
  // One "  LZH  " line per entry, across both archives.
  EXPECT_EQ(Count(r.out, "  LZH  "), 16u);  // ten setup files, six data files
  EXPECT_EQ(Listing(drive.Path()), "");
}

// A copy of the sample installer with one byte changed inside one of its archives.
std::string DamagedCopy(const std::string& installer, const TempDir& dir, const std::string& name,
                        bool inSetup) {
  // The layout is read from an in-memory copy of the file, and the changed bytes are written to a
  // new file in dir.
  std::vector<uint8_t> bytes = TempDir::ReadFile(installer);
  TMemoryStream stream(bytes);
  TInstallerLayout layout = ReadInstallerLayout(stream);
  // For the setup archive, the byte 40 before the data archive's start; for the data archive, the
  // byte 40 before the payload's end. XOR with a nonzero value always changes the byte.
  const int64_t at = inSetup ? layout.DataStart - 40 : layout.PayloadEnd - 40;
  bytes[static_cast<size_t>(at)] ^= 0x55;
  dir.Write(name, bytes);
  // The copy must be executable, because it is run directly as a process.
  chmod((dir / name).c_str(), 0755);
  return dir / name;
}

TEST_F(SampleInstaller, CheckVerifiesEveryEntryAndNamesWhatIsWrong) {
  TempDir drive;
  ProcessResult good = Run(drive, "", {"--check"});
  EXPECT_EQ(good.code, 0) << good.err;
  // The whole of stdout is compared, including the entry counts and the final newline.
  EXPECT_EQ(good.out, "OK: setup archive 10 entries, data archive 6 entries\n");

  TempDir dir;
  const struct {
    std::string installer;
    const char* named;
  } cases[] = {{DamagedCopy(Installer(), dir, "setup-damaged", true),
                "setup-damaged: setup archive: vek_u32.ex_: "},
               {DamagedCopy(Installer(), dir, "data-damaged", false),
                "data-damaged: data archive: qbxfonts.dat: "}};
  for (const auto& c : cases) {
    ProcessResult r =
        RunProcess(c.installer, {"--check"}, "", "PRESETUP_DRIVE_C=" + ShellQuote(drive.Path()));
    EXPECT_EQ(r.code, kExitDamaged) << r.err;
    // rfind(x, 0) == 0 is a starts-with test: the message begins with the file's name, then the
    // archive, then the damaged entry.
    EXPECT_EQ(r.err.rfind(c.named, 0), 0u) << r.err;
    // Exactly one line on stderr.
    EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
  }
  // A file cut short has lost its trailer: no installer at all.
  // The cut copy is made from a checked size: GCC's optimiser warns of a huge memset for a
  // resize to size() - 100 it cannot bound (a false positive of -Wstringop-overflow).
  const std::vector<uint8_t> whole = TempDir::ReadFile(Installer());
  ASSERT_GT(whole.size(), 100u);
  // Drops the last 100 bytes of the installer.
  dir.Write("short", std::vector<uint8_t>(whole.begin(), whole.end() - 100));
  chmod((dir / "short").c_str(), 0755);
  // Run without PRESETUP_DRIVE_C. The listing below shows that the test's drive C stayed empty.
  ProcessResult r = RunProcess(dir / "short", {"--check"});
  EXPECT_EQ(r.code, kExitDamaged);
  EXPECT_NE(r.err.find("no payload"), std::string::npos) << r.err;
  EXPECT_EQ(Listing(drive.Path()), "");
}

TEST_F(SampleInstaller, ExtractWritesTheSetupFilesAndTheDataArchiveRunningNothing) {
  TempDir drive, out;
  // A nested directory that does not exist yet; extraction must create it.
  const std::string dir = out / "deep/target";
  ProcessResult r = Run(drive, "", {"--extract", dir});
  EXPECT_EQ(r.code, 0) << r.err;
  // Each extracted setup file must match, byte for byte, the file it was packed from under files/
  // in the build directory.
  for (const char* name : {"vek_s32.exe", "vek.txt", "setup.inf", "veklst.dat", "vek12.bmp"})
    EXPECT_EQ(TempDir::ReadFile(dir + "/" + name),
              TempDir::ReadFile(*build_ / ("files/" + std::string(name))))
        << name;
  EXPECT_EQ(TempDir::ReadFile(dir + "/zdata1.dsk"), TempDir::ReadFile(*build_ / "zdata1.dsk"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/quillbox-setup.log"));  // nothing ran
  EXPECT_EQ(Listing(drive.Path()), "");

  // Again: every file is there, so nothing is replaced without --force.
  const std::string before = Listing(dir);
  // Only vek.txt is changed, yet the second extraction refuses as a whole and leaves "changed" in
  // place. It uses the --extract=DIR spelling.
  out.Write("deep/target/vek.txt", "changed");
  ProcessResult again = Run(drive, "", {"--extract=" + dir});
  EXPECT_EQ(again.code, kExitExpansionFailed);
  EXPECT_NE(again.err.find("exists (--force replaces it)"), std::string::npos) << again.err;
  EXPECT_EQ(TempDir::ReadFile(dir + "/vek.txt"),
            std::vector<uint8_t>({'c', 'h', 'a', 'n', 'g', 'e', 'd'}));
  ProcessResult forced = Run(drive, "", {"--extract", dir, "--force"});
  EXPECT_EQ(forced.code, 0) << forced.err;
  // Listing compares names and sizes only, so the forced run must have restored vek.txt to its
  // original size.
  EXPECT_EQ(Listing(dir), before);
}

TEST_F(SampleInstaller, ExtractRefusesANameThatLeavesTheDirectoryWritingNothing) {
  TempDir dir;
  // Windows-style names that each point outside the target: the parent, the root, a drive-relative
  // name, and one that climbs out through a subdirectory.
  for (const char* hostile :
       {"..\\evil.txt", "\\evil.txt", "c:evil.txt", "sub\\..\\..\\evil.txt"}) {
    const std::string installer =
        PackInstaller(dir, "hostile", {{"vek.txt", "fine"}, {hostile, "evil"}});
    ProcessResult r = RunProcess(installer, {"--extract", dir / "out/x"});
    EXPECT_EQ(r.code, kExitDamaged) << hostile << r.err;
    EXPECT_NE(r.err.find("setup archive: "), std::string::npos) << r.err;
    // Not even the target's parent is created, although the harmless vek.txt is packed first.
    EXPECT_FALSE(std::filesystem::exists(dir / "out")) << hostile;
  }
}

TEST(InstallerWalk, LeftOverDataAndEntriesBehindTheTotalExpandByteForByte) {
  for (const testing::TWalkSample& sample : testing::WalkSamples()) {
    TempDir dir;
    const std::string installer =
        PackBytes(dir, "setup", sample.archive, std::vector<uint8_t>(100, 0x5A));
    ProcessResult checked = RunProcess(installer, {"--check"});
    EXPECT_EQ(checked.code, 0) << sample.what << checked.err;
    ProcessResult r = RunProcess(installer, {"--extract", dir / "out"});
    EXPECT_EQ(r.code, 0) << sample.what << r.err;
    for (const auto& [name, content] : sample.files)
      EXPECT_EQ(dir.Read("out/" + name), content) << sample.what << ": " << name;
    // A late.txt, where a sample carries one, must not be written.
    EXPECT_FALSE(dir.Exists("out/late.txt")) << sample.what;
  }
}

TEST(InstallerStatuses, EveryWayOfEndingHasItsStatus) {
  TempDir dir;
  const std::string setup =
      PackInstaller(dir, "setup", {{"vek.txt", "x"}, {"vek_s32.exe", kTestSetup}});
  const std::string noProgram = PackInstaller(dir, "noprogram", {{"vek.txt", "x"}});
  const std::string notExecutable =
      PackInstaller(dir, "notexe", {{"vek_s32.exe", "neither script nor program"}});
  const std::string truncated =
      PackInstaller(dir, "truncated", {{"vek.txt", "x"}}, QuillboxStrings("100000", "0"));
  const std::string noNumber =
      PackInstaller(dir, "nonumber", {{"vek.txt", "x"}}, QuillboxStrings("12x", "0"));
  const std::string notAnArchive =
      PackBytes(dir, "notanarchive", std::vector<uint8_t>(300, 'Q'), std::vector<uint8_t>(10, 1));
  const std::string bare = PRESETUP_STUB;
  const struct {
    const char* what;
    std::string installer;
    std::string env;
    int status;
    // Each case gives a label, the installer to run, the extra environment set before it, the
    // expected exit status, and a piece of text expected on stderr.
    const char* message;  // on stderr, as unattended runs write their message boxes
  } cases[] = {
      {"setup ran", setup, "", 0, ""},
      {"setup failed", setup, "SETUP_STATUS=42", 42, ""},
      {"no setup program", noProgram, "", kExitLaunchFailed,
       "Setup: Error during launching vek_s??.exe! Error-Code:_2\n"},
      {"not a program", notExecutable, "", kExitLaunchFailed, "Error-Code:_11"},
      {"payload cut short", truncated, "", kExitDamaged,
       "Invalid file: File corrupted! Try download again!"},
      {"size no number", noNumber, "", kExitDamaged, "PreSetup: '12x'"},
      {"expansion failed", notAnArchive, "", kExitExpansionFailed,
       "Setup: Error decompressing temporary files."},
      // vek.dat cannot be written: the copy fails.
      {"vek.dat blocked", setup, "BLOCK_VEK_DAT=1", kExitDamaged,
       "Invalid file: File corrupted! Try download again!"},
      {"drive C unusable", setup, "NO_DRIVE=1", kExitDriveUnusable,
       "Invalid file: File corrupted! Try download again!"},
  };
  for (const auto& c : cases) {
    TempDir drive, cwd;
    std::string driveC = drive.Path();
    // A directory named vek.dat keeps the file vek.dat from being written.
    if (c.env == "BLOCK_VEK_DAT=1") std::filesystem::create_directories(drive / "temp/vek.dat");
    if (c.env == "NO_DRIVE=1") {
      // Drive C then points at a regular file instead of a directory.
      drive.Write("file", "not a directory");
      driveC = drive / "file";
    }
    // Runs from its own working directory, with the case's environment in front of the installer.
    ProcessResult r = RunProcess(c.installer, {"--unattended"}, "",
                                 "cd " + ShellQuote(cwd.Path()) + " && " + c.env +
                                     " PRESETUP_DRIVE_C=" + ShellQuote(driveC) + " timeout 60");
    EXPECT_EQ(r.code, c.status) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out, "") << c.what;  // unattended: no dialog
    // Status 42 is the sample setup program's own failure status, passed through by the installer,
    // so in both cases the setup program ran.
    if (c.status == 0 || c.status == 42) {
      // The setup program started in the caller's working directory, and its files went.
      std::vector<uint8_t> ran = drive.Read("setup-ran");
      // canonical resolves any symlinks in the temporary path, because the setup program records
      // the resolved working directory.
      EXPECT_EQ(std::string(ran.begin(), ran.end()),
                std::filesystem::canonical(cwd.Path()).string() + "\n");
      EXPECT_FALSE(drive.Exists("temp/vek_s32.exe"));
      EXPECT_FALSE(drive.Exists("temp/vek.dat"));
    }
  }
  // Started without arguments, a file that carries no payload ends silently.
  TempDir drive;
  // Started without arguments, so no option decides the status; the bare stub still ends damaged.
  ProcessResult r = RunProcess(bare, {}, "ok\n", "PRESETUP_DRIVE_C=" + ShellQuote(drive.Path()));
  EXPECT_EQ(r.code, kExitDamaged);
}

// Runs a shell script with drive C set. Its background jobs run as with job control, so that
// they do not start with SIGINT ignored as a script's jobs otherwise do.
ProcessResult RunScript(const TempDir& drive, const std::string& script) {
  // set -m is placed before the script, so the script's background jobs are started with job
  // control as its first command.
  return RunProcess("bash", {"-c", "set -m\n" + script}, "",
                    "PRESETUP_DRIVE_C=" + ShellQuote(drive.Path()) + " timeout 120");
}

TEST(InstallerStatuses, ATerminationRequestCleansUpAndEndsCancelled) {
  TempDir dir;
  const std::string installer =
      PackInstaller(dir, "setup", {{"vek.txt", "x"}, {"vek_s32.exe", kTestSetup}});
  // Three signals at two moments give six runs, each on a fresh drive C.
  for (const char* signal : {"TERM", "HUP", "INT"}) {
    for (bool duringTheWait : {false, true}) {
      SCOPED_TRACE(std::string(signal) + (duringTheWait ? " during the wait" : " before"));
      TempDir drive;
      // Before the launch: once the setup program has been expanded, in the pause before it
      // starts. During the wait: once it runs (it waits for a file that comes only later).
      const std::string sign = duringTheWait ? "setup-ran" : "temp/vek_s32.exe";
      // Starts the installer in the background and polls every 0.02 s for the sign. It then sends
      // the signal, waits for the installer's status, and only then creates go, so a setup program
      // still waiting can end. The script exits with the installer's status.
      const std::string script = "SETUP_WAIT_FOR=" + ShellQuote(drive / "go") + " " +
                                 ShellQuote(installer) +
                                 " --unattended 2>/dev/null & pid=$!\n"
                                 "while [ ! -f " +
                                 ShellQuote(drive / sign) +
                                 " ]; do sleep 0.02; done\n"
                                 "kill -" +
                                 signal +
                                 " $pid\n"
                                 "wait $pid; status=$?\n"
                                 "touch " +
                                 ShellQuote(drive / "go") +
                                 "\n"
                                 "exit $status\n";
      ProcessResult r = RunScript(drive, script);
      EXPECT_EQ(r.code, kExitCancelled) << r.err;
      // setup-ran exists exactly when the setup program had been launched before the signal.
      EXPECT_EQ(drive.Exists("setup-ran"), duringTheWait);
      EXPECT_FALSE(drive.Exists("temp/vek_s32.exe"));
      EXPECT_FALSE(drive.Exists("temp/vek.txt"));
      EXPECT_FALSE(drive.Exists("temp/vek.dat"));
    }
  }
}

TEST(InstallerStatuses, ASignalIgnoredByWhoStartedTheInstallerStaysIgnored) {
  TempDir dir, drive;
  const std::string installer =
      PackInstaller(dir, "setup", {{"vek.txt", "x"}, {"vek_s32.exe", kTestSetup}});
  // As under nohup: the hang-up does not end the run.
  const std::string script =
      "trap '' HUP\n"
      "SETUP_WAIT_FOR=" +
      ShellQuote(drive / "go") + " " + ShellQuote(installer) +
      " --unattended & pid=$!\n"
      "while [ ! -f " +
      ShellQuote(drive / "setup-ran") +
      " ]; do sleep 0.02; done\n"
      "kill -HUP $pid; sleep 0.2; touch " +
      ShellQuote(drive / "go") +
      "\n"
      "wait $pid\n";
  ProcessResult r = RunScript(drive, script);
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST(InstallerStatuses, ASecondInstallerOnTheSameDriveWritesNothing) {
  TempDir dir;
  const std::string installer =
      PackInstaller(dir, "setup", {{"vek.txt", "x"}, {"vek_s32.exe", kTestSetup}});
  // The second installer runs once unattended and once with the console dialog. The empty string
  // adds no argument, because it goes into the script unquoted.
  for (const char* second : {"--unattended", ""}) {
    SCOPED_TRACE(second);
    TempDir drive;
    // The first one runs until its setup program is told to go on; the second one meanwhile.
    const std::string script =
        "SETUP_WAIT_FOR=" + ShellQuote(drive / "go") + " " + ShellQuote(installer) +
        " --unattended & first=$!\n"
        "while [ ! -f " +
        ShellQuote(drive / "setup-ran") +
        " ]; do sleep 0.02; done\n"
        "before=$(ls -lR --time-style=full-iso " +
        ShellQuote(drive.Path()) +
        ")\n"
        "echo ok | PRESETUP_UI=console " +
        ShellQuote(installer) + " " + second +
        "; second=$?\n"
        "after=$(ls -lR --time-style=full-iso " +
        ShellQuote(drive.Path()) +
        ")\n"
        "[ \"$before\" = \"$after\" ] || echo 'the second installer changed drive C'\n"
        "touch " +
        ShellQuote(drive / "go") +
        "\n"
        "wait $first; echo \"first $?\"\n"
        "exit $second\n";
    ProcessResult r = RunScript(drive, script);
    EXPECT_EQ(r.code, kExitAnotherInstaller) << r.out << r.err;
    EXPECT_NE((r.out + r.err).find("Another installer is running."), std::string::npos)
        << r.out << r.err;
    EXPECT_EQ(r.out.find("changed drive C"), std::string::npos) << r.out;
    // The first installer still ends with status 0 after the second was turned away.
    EXPECT_NE(r.out.find("first 0\n"), std::string::npos) << r.out;
    // The lock leaves nothing behind, and the next installer runs.
    EXPECT_EQ(Listing(drive.Path()),
              "/go=0\n/setup-ran=" + std::to_string(drive.Read("setup-ran").size()) + "\n/temp/\n");
    // With the first installer gone, an installer on the same drive runs normally.
    ProcessResult next =
        RunProcess(installer, {"--unattended"}, "", "PRESETUP_DRIVE_C=" + ShellQuote(drive.Path()));
    EXPECT_EQ(next.code, 0) << next.err;
  }
}

}  // namespace
}  // namespace presetup
