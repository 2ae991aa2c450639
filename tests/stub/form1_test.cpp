// The PreSetup program in-process: exact operation logs of its runs through the scripted window
// system, and its failure paths.
#include "stub/form1.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "stub/exit_status.h"
#include "stub/presetup.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/stub_fixture.h"

namespace presetup {
namespace {

using testing::ArchiveBytes;
using testing::AssembleInstaller;
using testing::Fill;
using testing::kFrame;
using testing::kFullBar;
using testing::QuillboxStrings;
using testing::TStubRun;

// The log line that the scripted clicks wait for, so that they reach the dialog only once it is
// shown.
const std::string kOkAfterShow = "ShowWindow";

// The bytes of a string, one per char, used for archive entries and file contents.
std::vector<uint8_t> Text(const std::string& s) {
  return {s.begin(), s.end()};
}

// A setup archive of stored entries, padded with zeros to exactly size bytes (the walk stops at
// the header's total, so the padding is never read).
std::vector<uint8_t> SetupArchive(const std::vector<std::pair<std::string, std::string>>& files,
                                  size_t size) {
  // The header's total is the sum of the stored sizes; with kSetupFiles that is 10 + 15 + 6 = 31
  // bytes.
  Longint total = 0;
  for (const auto& f : files) total += static_cast<Longint>(f.second.size());
  ArchiveBytes archive;
  archive.Header("NON", total);
  for (const auto& f : files) archive.Add({f.first, Text(f.second)});
  std::vector<uint8_t> bytes = archive.Bytes();
  // The archive must fit in the requested size; the zeros after it only pad it out to size.
  EXPECT_LE(bytes.size(), size);
  bytes.resize(size, 0);
  return bytes;
}

// The setup program, readme and bitmap that a run expands. Their sizes of 10, 15 and 6 bytes
// reappear in the temp listings of the runs.
const std::vector<std::pair<std::string, std::string>> kSetupFiles = {
    {"vek_s32.exe", "#!/bin/sh\n"}, {"vek.txt", "Quillbox readme"}, {"vek0.bmp", "BMxxxx"}};

// An installer with a setup archive of 3000 bytes and a data archive of 1000 bytes.
std::vector<uint8_t> SmallInstaller() {
  return AssembleInstaller(500, QuillboxStrings("3000", "1000"), SetupArchive(kSetupFiles, 3000),
                           std::vector<uint8_t>(1000, 0x5A));
}

// An RLE entry of 52,500 bytes coded in 45,000 (six input blocks, so six progress events),
// padded to 120,000 bytes: the events draw 0.2, 0.4, ... of the expansion's part of the bar.
std::vector<uint8_t> ProgressArchive() {
  std::vector<uint8_t> code;
  // 7500 groups of 6 coded bytes give the 45,000 coded bytes named above.
  for (int i = 0; i < 7500; ++i) code.insert(code.end(), {'a', 'b', 'c', 'e', 0x94, 0x04});
  ArchiveBytes archive;
  archive.Header("RLE", 52500);
  archive.Add({"vek_x32.ex_", code, kMethodRLE, 52500, 7500 * ('a' + 'b' + 'c' + 4 * 'e')});
  std::vector<uint8_t> bytes = archive.Bytes();
  // The padding makes the archive exactly 120,000 bytes, which is the setup size its test
  // declares, so each 24,000-byte event is 0.2 of it.
  bytes.resize(120000, 0);
  return bytes;
}

// A click on Button1 after the dialog shows runs the whole path: copy, expansion, pause and
// launch, then the wait on the program and the clean-up. The two files written beforehand are not
// on the clean-up list, and the final listing shows they survive while every payload and expanded
// file is gone.
TEST(PreSetupRun, NormalRunExactLog) {
  TStubRun run(SmallInstaller(), {TScriptStep::ClickOn("Button1", kOkAfterShow)});
  run.WriteTemp("veksetup.bat", "@echo off");
  run.WriteTemp("notes.txt", "not ours");
  run.RunToEnd();
  EXPECT_EQ(run.ws.Log,
            (std::vector<std::string>{
                "CreateWindow Form1 \"PreSetup\"",
                "Form1.Caption := \"Preparing to run Quillbox Setup\"",
                "Label1.Caption := \"Quillbox Setup will prepare the temporary files needed for "
                "installation.\"",
                "Button2.Caption := \"Can&cel\"",
                "ShowWindow Form1",
                "> Click Button1",
                "Screen.Cursor := crHourGlass",
                "Label1.Caption := \"One moment please...\"",
                "Button1.Enabled := False",
                "Button2.Enabled := False",
                kFrame,
                // 2049, 4004 (the rest of the file: both archives and the trailer) and 5008
                // bytes read of 4000, times 280/3 pixels.
                Fill(71),
                Fill(116),
                Fill(140),
                kFullBar,
                "Screen.Cursor := crDefault",
                "WinExec C:\\temp\\vek_s32.exe 5 at 10:00:03",
                "C:\\temp: notes.txt=8 vek.dat=3000 vek.txt=15 vek0.bmp=6 vek_s32.exe=10 "
                "veksetup.bat=9 zdata1.dsk=1000",
                "DestroyWindow Form1",
            }));
  EXPECT_EQ(run.system.UsagePolls, 3);  // running, running, ended
  EXPECT_EQ(testing::TFakeSystem::TempListing(), "notes.txt=8 veksetup.bat=9");
  EXPECT_EQ(run.form, nullptr);
}

TEST(PreSetupRun, AWindowThatCannotBeCreatedIsRaisedHavingWrittenNothing) {
  testing::TempDir drive(true);
  drive.Write("installer.exe", AssembleInstaller(100, QuillboxStrings("1", "1"), {1}, {2}));
  TScriptedWindowSystem ws({TScriptStep::ClickOn("Button1")});
  // The hook runs for every logged line. rfind at position 0 is a prefix test, so only the
  // CreateWindow line throws.
  ws.OnLogged = [](const std::string& line) {
    if (line.rfind("CreateWindow", 0) == 0) throw Exception("Error creating window");
  };
  testing::TFakeSystem system(ws);
  system.OwnFile = drive / "installer.exe";
  try {
    // Reaching the next line means RunPreSetup returned instead of passing the window failure on
    // as EWindowUnavailable.
    RunPreSetup(ws, system);
    ADD_FAILURE() << "the run went on without a window";
  } catch (const EWindowUnavailable& e) {
    EXPECT_EQ(e.Message, "Error creating window");
  }
  EXPECT_FALSE(drive.Exists("temp"));
}

TEST(PreSetupRun, WrongMarkerEndsSilentlyDeletingOnlyVekDat) {
  testing::TempDir drive(true);
  drive.Write("temp/vek.dat", "old");
  drive.Write("temp/veksetup.bat", "bat");
  drive.Write("temp/vek0.bmp", "bmp");
  // Built with a different last argument, the file fails the marker check. The run ends with
  // kExitDamaged before the dialog is shown, and of the three old files only vek.dat is removed.
  drive.Write("installer.exe", AssembleInstaller(100, QuillboxStrings("1", "1"), {1}, {2}, 0xDF));
  TScriptedWindowSystem ws({TScriptStep::ClickOn("Button1")});
  testing::TFakeSystem system(ws);
  system.OwnFile = drive / "installer.exe";
  EXPECT_EQ(RunPreSetup(ws, system), kExitDamaged);
  // Only creation and destruction are logged: no ShowWindow and no message box.
  EXPECT_EQ(ws.Log,
            (std::vector<std::string>{"CreateWindow Form1 \"PreSetup\"", "DestroyWindow Form1"}));
  EXPECT_FALSE(drive.Exists("temp/vek.dat"));
  EXPECT_TRUE(drive.Exists("temp/veksetup.bat"));
  EXPECT_TRUE(drive.Exists("temp/vek0.bmp"));
}

TEST(PreSetupRun, SizeThatDoesNotConvertIsReportedAndTheResourceTextsStay) {
  const struct {
    const char* setup;
    const char* data;
    const char* shown;
    Longint setupSize;
  } cases[] = {{"619359", "x", "x", 619359}, {"619359 ", "5", "619359 ", 0}, {"", "5", "", 0}};
  // The conversion is strict and stops at the first failure. A trailing space fails "619359 ".
  // Once the setup size fails, the valid data size "5" is never converted, so both sizes stay 0.
  // In the first case the setup size is kept and only "x" is reported.
  for (const auto& c : cases) {
    TStubRun run(AssembleInstaller(100, QuillboxStrings(c.setup, c.data), {}, {}));
    run.Create();
    run.app.Run();  // the script is empty: the window is closed at once
    EXPECT_EQ(run.ws.Log, (std::vector<std::string>{
                              "CreateWindow Form1 \"PreSetup\"",
                              std::string("MessageBox(\"'") + c.shown +
                                  "' ist kein g\xFCltiger Integerwert.\", \"PreSetup\", 0x10)",
                              "ShowWindow Form1", "(script ended)", "> Close"}))
        << c.setup;
    // The message comes before the texts are set, so the captions keep their resource values and
    // Label1 stays empty.
    EXPECT_EQ(run.form->Caption(), "PreSetup");
    EXPECT_EQ(run.form->Label1.Caption(), "");
    EXPECT_EQ(run.form->Button2.Caption(), "Abbr");
    EXPECT_EQ(run.form->Payload.SetupArchiveSize, c.setupSize);
    EXPECT_EQ(run.form->Payload.DataArchiveSize, 0);
  }
}

TEST(PreSetupRun, EmptyArchivesReportACorruptFileAndNothingIsExpandedOrStarted) {
  // Both sizes 0 and nothing behind the strings: the sizes hold together, but the copy's
  // progress quotient has nothing to divide by.
  TStubRun run(AssembleInstaller(100, QuillboxStrings("0", "0"), {}, {}),
               {TScriptStep::ClickOn("Button1", kOkAfterShow)});
  run.RunToEnd();
  EXPECT_EQ(run.ws.LogFrom(kFrame),
            (std::vector<std::string>{
                kFrame,
                "Screen.Cursor := crDefault",
                "MessageBox(\"File corrupted! Try download again!\", \"Invalid file\", 0x00)",
                "DestroyWindow Form1",
            }));
  // Nothing at all is left in C:\temp: neither vek.dat nor zdata1.dsk survives the failure.
  EXPECT_EQ(testing::TFakeSystem::TempListing(), "");
}

TEST(PreSetupRun, ExpansionFailingTwiceEndsWithOneMessageAndTheCleanUp) {
  // The setup archive is 3000 bytes of 'Q', which the expansion cannot read. It is tried twice,
  // yet the log shows one message, no launch and no full bar.
  TStubRun run(AssembleInstaller(100, QuillboxStrings("3000", "10"),
                                 std::vector<uint8_t>(3000, 'Q'), std::vector<uint8_t>(10, 1)),
               {TScriptStep::ClickOn("Button1", kOkAfterShow)});
  run.WriteTemp("vek12.bmp", "left from before");
  run.WriteTemp("veksetup.bat", "bat");
  run.RunToEnd();
  EXPECT_EQ(run.ws.LogFrom("Screen.Cursor := crDefault"),
            (std::vector<std::string>{
                "Screen.Cursor := crDefault",
                "MessageBox(\"Error decompressing temporary files. C:\\temp full or some files "
                "write protected.\", \"Setup\", 0x30)",
                "DestroyWindow Form1",
            }));
  EXPECT_TRUE(run.Lines("WinExec").empty());
  EXPECT_TRUE(run.Lines(kFullBar).empty());
  // The clean-up removes files of the fixed list left over from before, such as vek12.bmp, and
  // also vek.dat; veksetup.bat is not on that list and stays.
  EXPECT_FALSE(run.TempExists("vek12.bmp"));
  EXPECT_FALSE(run.TempExists("zdata1.dsk"));
  EXPECT_FALSE(run.TempExists("vek.dat"));
  EXPECT_TRUE(run.TempExists("veksetup.bat"));
}

TEST(PreSetupRun, ExpansionFillsFollowTheEventsAndContinueIntoTheRetry) {
  // The test runs once cleanly and once with a drawing failure that forces the expansion's retry.
  for (bool failFirst : {false, true}) {
    std::vector<uint8_t> archive = ProgressArchive();
    TStubRun run(AssembleInstaller(100, QuillboxStrings("120000", "0"), archive, {}));
    run.Create();
    run.form->Canvas.Brush.Color = clActiveCaption;  // as the copy leaves it
    // The expansion reads vek.dat from C:\temp, so the archive is placed there directly and the
    // copy is not run.
    run.drive.Write("temp/vek.dat", archive);
    bool failed = false;
    if (failFirst) {
      // The window drawing fails at the second event of the first attempt.
      run.ws.OnLogged = [&](const std::string& line) {
        // The failed flag makes the hook throw only once, so the retry's own drawing goes through.
        if (line == Fill(191) && !failed) {
          failed = true;
          throw std::runtime_error("drawing failed");
        }
      };
    }
    // The call still reports success after its first attempt threw, because the retry completes.
    ASSERT_TRUE(run.form->ExpandSetupArchive());
    // 0.2, 0.4, 0.6, 0.8 and exactly 1.0 of 187 pixels; the retry goes on from the second.
    EXPECT_EQ(run.ws.LogFrom(Fill(153)), (std::vector<std::string>{Fill(153), Fill(191), Fill(228),
                                                                   Fill(266), Fill(303), kFullBar}))
        << failFirst;
    EXPECT_TRUE(run.Lines("MessageBox").empty());
    // Six events per attempt; the count goes on across the attempts.
    EXPECT_EQ(run.form->ExpandProgress, (failFirst ? 8 : 6) * 24000) << failFirst;
    EXPECT_TRUE(run.TempExists("vek_x32.ex_"));
  }
}

TEST(PreSetupRun, TheTwentyFifthEventOfTheExamplePackageDrawsTheLastFill) {
  // With the example package's setup size of 619359, the expansion's fills start at 116. Each
  // CShowProgress call adds 24000, so 26 calls reach 624000, past the size, yet only 25 fills are
  // logged.
  TStubRun run(AssembleInstaller(100, QuillboxStrings("619359", "250450"), {}, {}));
  run.Create();
  run.form->Canvas.Brush.Color = clActiveCaption;
  const size_t before = run.ws.Log.size();
  Longint percentage = 77;
  for (int event = 1; event <= 26; ++event) run.form->CShowProgress(percentage);
  std::vector<std::string> drawn(run.ws.Log.begin() + static_cast<std::ptrdiff_t>(before),
                                 run.ws.Log.end());
  ASSERT_EQ(drawn.size(), 25u);
  EXPECT_EQ(drawn[0], Fill(116 + 7));  // 24000 / 619359 * 187 = 7.2
  EXPECT_EQ(drawn[24], Fill(297));     // 600000 / 619359 * 187 = 181.2
  EXPECT_EQ(percentage, 77);           // never read nor changed
}

// Blocks are 2049 bytes: 303 of them make the 620847 bytes read for a setup size of 619359. The
// data read is its size plus the 4-byte trailer, so 250454 bytes are read for 250450.
TEST(PreSetupRun, CopyBlocksSizesAndFills) {
  const struct {
    Longint setup, data;
    int64_t setupRead, dataRead;
    // A block draws only when it moves the fill's edge: 303 blocks of the example package
    // (0.2 pixels each) draw 68 fills.
    size_t setupFills, fills;
    int lastSetupFill, lastFill;
  } cases[] = {
      // The example package: 302 full blocks and 561 of the 303rd, then 122 and 472 of 476.
      {619359, 250450, 620847, 250454, 68, 94, 90, 116},
      // Two full blocks: the third read is cut to nothing.
      {4098, 3000, 6147, 3004, 3, 5, 104, 143},
      // One byte: one whole block read, one byte written.
      {1, 3000, 2049, 3004, 1, 3, 87, 180},
      // No data archive: zdata1.dsk is created empty from the trailer's 4 bytes, all cut off.
      {100, 0, 104, 4, 1, 2, 120, 124},
  };
  for (const auto& c : cases) {
    // Each archive is one repeated byte value, so the copies can be compared whole with what was
    // packed.
    std::vector<uint8_t> setup(static_cast<size_t>(c.setup), 0x11);
    std::vector<uint8_t> data(static_cast<size_t>(c.data), 0x22);
    TStubRun run(AssembleInstaller(
        100, QuillboxStrings(std::to_string(c.setup), std::to_string(c.data)), setup, data));
    // vek.dat starts longer than the setup archive, so the equality checked below also shows that
    // the old file is cut to the new length.
    run.WriteTemp("vek.dat", std::string(10000, 'o'));  // longer than blob 1
    run.Create();
    const size_t before = run.ws.Log.size();
    run.form->CopyPayload();
    std::vector<std::string> fills;
    for (size_t i = before; i < run.ws.Log.size(); ++i)
      if (run.ws.Log[i].rfind("Rectangle(24, 45", 0) == 0) fills.push_back(run.ws.Log[i]);
    EXPECT_TRUE(run.Lines("MessageBox").empty()) << c.setup;
    EXPECT_EQ(run.form->SetupBytesRead, c.setupRead) << c.setup;
    EXPECT_EQ(run.form->DataBytesRead, c.dataRead) << c.setup;
    ASSERT_EQ(fills.size(), c.fills) << c.setup;
    // Each fill reaches further than the one before: no block repeats a drawing.
    int lastRight = -1;
    for (const std::string& fill : fills) {
      int right = 0;
      ASSERT_EQ(std::sscanf(fill.c_str(), "Rectangle(24, 45, %d, 60)", &right), 1) << fill;
      EXPECT_GT(right, lastRight) << c.setup;
      lastRight = right;
    }
    // setupFills counts the fills of the setup part, so the fill at that position is the last one
    // drawn before the data archive is read.
    EXPECT_EQ(fills[c.setupFills - 1], Fill(c.lastSetupFill)) << c.setup;
    EXPECT_EQ(fills.back(), Fill(c.lastFill)) << c.setup;
    EXPECT_EQ(run.ReadTemp("vek.dat"), setup);
    EXPECT_EQ(run.ReadTemp("zdata1.dsk"), data);
  }
}

// The copy reads the file whose payload was read at start-up, the one the user saw, even when
// another file has taken its name since.
TEST(PreSetupRun, TheCopyReadsTheFileWhosePayloadWasRead) {
  const std::vector<uint8_t> setup(5000, 0x11), data(3000, 0x22);
  TStubRun run(AssembleInstaller(100, QuillboxStrings("5000", "3000"), setup, data));
  run.Create();
  run.drive.Write("other.exe", AssembleInstaller(100, QuillboxStrings("5000", "3000"),
                                                 std::vector<uint8_t>(5000, 0x33),
                                                 std::vector<uint8_t>(3000, 0x44)));
  // After Create, another installer is renamed over installer.exe. The copied files must still
  // hold the first file's bytes, not 0x33 and 0x44.
  ASSERT_EQ(std::rename((run.drive / "other.exe").c_str(), (run.drive / "installer.exe").c_str()),
            0);
  run.form->CopyPayload();
  EXPECT_TRUE(run.Lines("MessageBox").empty());
  EXPECT_EQ(run.ReadTemp("vek.dat"), setup);
  EXPECT_EQ(run.ReadTemp("zdata1.dsk"), data);
}

// Makes a file of C:\temp read-only, as the DOS attribute is kept on this host.
void MakeReadOnly(const TStubRun& run, const std::string& name) {
  // Mode 0444 clears every write bit.
  ASSERT_EQ(chmod((run.drive / ("temp/" + name)).c_str(), 0444), 0) << name;
}

// Fails every write past limit bytes into a file (as a full disk would) while it lives.
class TFileSizeLimit {
 public:
  // RLIMIT_FSIZE applies to the whole process, so the limit holds for every file written while the
  // object lives. The old limit and the old signal handler are kept for the destructor.
  explicit TFileSizeLimit(rlim_t limit) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    rlimit now = old_;
    now.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &now);
  }
  ~TFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    signal(SIGXFSZ, oldHandler_);
  }

 private:
  // The limit in force before construction, restored on destruction.
  rlimit old_{};
  // The SIGXFSZ handler in force before construction, restored on destruction.
  void (*oldHandler_)(int) = nullptr;
};

TEST(PreSetupRun, ADamagedPayloadOrAFailedCopyEndsWithTheMessageExpandingAndStartingNothing) {
  const std::vector<uint8_t> setup = SetupArchive(kSetupFiles, 3000);
  const std::vector<uint8_t> data(1000, 0x5A);
  // What C:\temp holds when the size check fails: only the two files written before the run, 3
  // bytes each.
  const char* kNothingCopied = "vek12.bmp=3 veksetup.bat=3";
  auto withSizes = [&](const char* setupSize, const char* dataSize) {
    return AssembleInstaller(500, QuillboxStrings(setupSize, dataSize), setup, data);
  };
  // The size check compares each size on its own. "-5" and "4005" add up to 3000 + 1000 and are
  // still refused. With a limit of 2000, vek.dat holds exactly 2000 bytes when the message shows.
  const struct {
    const char* what;
    std::vector<uint8_t> installer;
    const char* readOnly;  // a file of C:\temp left read-only by an earlier run
    bool blockVekDat;      // a directory where vek.dat goes
    rlim_t fileSizeLimit;  // 0: none
    const char* atTheBox;  // what C:\temp holds when the message shows
  } cases[] = {
      // The sizes do not match the file: nothing is copied.
      {"setup size one short", withSizes("2999", "1000"), nullptr, false, 0, kNothingCopied},
      {"setup size one long", withSizes("3001", "1000"), nullptr, false, 0, kNothingCopied},
      {"data size one short", withSizes("3000", "999"), nullptr, false, 0, kNothingCopied},
      {"data size one long", withSizes("3000", "1001"), nullptr, false, 0, kNothingCopied},
      {"setup size 0", withSizes("0", "1000"), nullptr, false, 0, kNothingCopied},
      {"data size 0", withSizes("3000", "0"), nullptr, false, 0, kNothingCopied},
      {"setup size negative", withSizes("-5", "4005"), nullptr, false, 0, kNothingCopied},
      {"file shorter than its sizes",
       AssembleInstaller(100, QuillboxStrings("10000", "0"), std::vector<uint8_t>(500, 7), {}),
       nullptr, false, 0, kNothingCopied},
      {"size no number", withSizes("3000", "x"), nullptr, false, 0, kNothingCopied},
      // A target cannot be created or written.
      {"vek.dat read-only", SmallInstaller(), "vek.dat", false, 0,
       "vek.dat=5 vek12.bmp=3 veksetup.bat=3"},
      {"zdata1.dsk read-only", SmallInstaller(), "zdata1.dsk", false, 0,
       "vek.dat=3000 vek12.bmp=3 veksetup.bat=3 zdata1.dsk=5"},
      {"vek.dat blocked", SmallInstaller(), nullptr, true, 0,
       "vek.dat/ vek12.bmp=3 veksetup.bat=3"},
      {"disk full", SmallInstaller(), nullptr, false, 2000,
       "vek.dat=2000 vek12.bmp=3 veksetup.bat=3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TStubRun run(c.installer, {TScriptStep::ClickOn("Button1", kOkAfterShow)});
    run.WriteTemp("vek12.bmp", "old");  // on the clean-up list
    run.WriteTemp("veksetup.bat", "bat");
    if (c.readOnly) {
      run.WriteTemp(c.readOnly, "stale");
      MakeReadOnly(run, c.readOnly);
    }
    if (c.blockVekDat) std::filesystem::create_directories(run.drive / "temp/vek.dat");
    // "(no box)" stays when no corruption message was logged, and then the comparison with the
    // expected listing fails.
    std::string atTheBox = "(no box)";
    // The hook lists C:\temp at the moment the corruption message is logged, which is before the
    // clean-up runs.
    run.ws.OnLogged = [&](const std::string& line) {
      if (line.rfind("MessageBox(\"File", 0) == 0) atTheBox = testing::TFakeSystem::TempListing();
    };
    run.Create();
    {
      // The limit lives only for app.Run, so the checks after it can write again.
      std::unique_ptr<TFileSizeLimit> limit;
      if (c.fileSizeLimit) limit = std::make_unique<TFileSizeLimit>(c.fileSizeLimit);
      run.app.Run();
    }
    EXPECT_EQ(run.form->ExitStatus(), kExitDamaged);
    // Destroying the form before the checks puts its DestroyWindow line at the end of the log.
    run.form.reset();

    std::vector<std::string> boxes = run.Lines("MessageBox");
    if (std::string(c.what) == "size no number") boxes.erase(boxes.begin());  // the conversion's
    EXPECT_EQ(boxes, (std::vector<std::string>{"MessageBox(\"File corrupted! Try download "
                                               "again!\", \"Invalid file\", 0x00)"}));
    EXPECT_EQ(atTheBox, c.atTheBox);
    EXPECT_TRUE(run.Lines("WinExec").empty());
    EXPECT_TRUE(run.Lines(kFullBar).empty());
    EXPECT_EQ(run.ws.Log.back(), "DestroyWindow Form1");
    // The clean-up ran; the batch file and what is read-only stay.
    std::vector<std::string> left = {"veksetup.bat=3"};
    if (c.readOnly) left.push_back(std::string(c.readOnly) + "=5");
    if (c.blockVekDat) left.push_back("vek.dat/");
    std::sort(left.begin(), left.end());
    std::string expected;
    // Joins the sorted entries with single spaces, in the format of TempListing.
    for (const std::string& entry : left) expected += (expected.empty() ? "" : " ") + entry;
    EXPECT_EQ(testing::TFakeSystem::TempListing(), expected);
  }
}

TEST(PreSetupRun, SetupProgramChoice) {
  // A 32-bit host starts vek_s32.exe when present and vek_s16.exe otherwise. Any other host starts
  // vek_s16.exe when present; if not, it warns and tries vek_s32.exe. A missing program shows the
  // launch error with code 2, and both programs are deleted in each case.
  const struct {
    bool host32, s16, s32;
    std::vector<std::string> expected;
  } cases[] = {
      {true, true, true, {"WinExec C:\\temp\\vek_s32.exe 5 at 10:00:03"}},
      {true, true, false, {"WinExec C:\\temp\\vek_s16.exe 5 at 10:00:03"}},
      {true,
       false,
       false,
       {"WinExec C:\\temp\\vek_s16.exe 5 at 10:00:03",
        "MessageBox(\"Error during launching vek_s??.exe! Error-Code:_2\", \"Setup\", 0x30)"}},
      {false, true, true, {"WinExec C:\\temp\\vek_s16.exe 5 at 10:00:03"}},
      {false,
       false,
       true,
       {"MessageBox(\"Setup needs to run on Win-32. Installation may fail!\", \"Setup\", 0x00)",
        "WinExec C:\\temp\\vek_s32.exe 5 at 10:00:03"}},
      {false,
       false,
       false,
       {"MessageBox(\"Setup needs to run on Win-32. Installation may fail!\", \"Setup\", 0x00)",
        "WinExec C:\\temp\\vek_s32.exe 5 at 10:00:03",
        "MessageBox(\"Error during launching vek_s??.exe! Error-Code:_2\", \"Setup\", 0x30)"}},
  };
  for (const auto& c : cases) {
    TStubRun run(SmallInstaller());
    run.system.Host32 = c.host32;
    if (c.s16) run.WriteTemp("vek_s16.exe", "16");
    if (c.s32) run.WriteTemp("vek_s32.exe", "32");
    run.Create();
    const size_t before = run.ws.Log.size();
    run.form->LaunchSetup();
    std::vector<std::string> log;
    for (size_t i = before; i < run.ws.Log.size(); ++i)
      if (run.ws.Log[i].rfind("C:\\temp:", 0) != 0) log.push_back(run.ws.Log[i]);
    std::vector<std::string> expected = {"Screen.Cursor := crDefault"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(log, expected) << c.host32 << c.s16 << c.s32;
    EXPECT_FALSE(run.TempExists("vek_s16.exe"));
    EXPECT_FALSE(run.TempExists("vek_s32.exe"));
  }
}

TEST(PreSetupRun, TheLaunchErrorShowsTheSystemsCodeWhereItHasOne) {
  // 0: the start failed with a code of its own; else what a Windows host reports (a declined
  // elevation prompt, a program blocked by policy, a bad image hash, a virus found).
  for (uint32_t systemError : {0u, 1223u, 1260u, 577u, 225u}) {
    TStubRun run(SmallInstaller());
    run.system.SystemError = systemError;
    run.Create();
    run.form->LaunchSetup();  // no vek_s32.exe: the fake answers "file not found", 2
    // With no code from the system, the fake's own code 2 is the one shown.
    const std::string code = std::to_string(systemError ? systemError : 2);
    EXPECT_EQ(run.Lines("MessageBox"),
              std::vector<std::string>{"MessageBox(\"Error during launching vek_s??.exe! "
                                       "Error-Code:_" +
                                       code + "\", \"Setup\", 0x30)"});
    EXPECT_EQ(run.form->ExitStatus(), kExitLaunchFailed) << systemError;
  }
}

// Button2 and its accelerator C delete veksetup.bat. Closing the window or pressing Escape leaves
// it. Enter and K start the setup. vek.dat is gone in all six cases.
TEST(PreSetupRun, CancelCloseAndKeysInTheReadyState) {
  const struct {
    TScriptStep step;
    bool batDeleted;
    bool launched;
  } cases[] = {
      {TScriptStep::ClickOn("Button2", kOkAfterShow), true, false},
      {TScriptStep::Press('C', kOkAfterShow), true, false},  // "Can&cel"
      {TScriptStep::CloseWindow(kOkAfterShow), false, false},
      {TScriptStep::Press(kKeyEscape, kOkAfterShow), false, false},  // no cancel button
      {TScriptStep::Press(kKeyEnter, kOkAfterShow), false, true},
      {TScriptStep::Press('K', kOkAfterShow), false, true},  // "O&k"
  };
  for (const auto& c : cases) {
    TStubRun run(SmallInstaller(), {c.step});
    run.WriteTemp("veksetup.bat", "bat");
    run.WriteTemp("vek.dat", "stale");
    run.RunToEnd();
    // Log[5] is the line of the scripted step, which names the case when a check fails.
    EXPECT_EQ(run.TempExists("veksetup.bat"), !c.batDeleted) << run.ws.Log[5];
    EXPECT_EQ(run.Lines("WinExec").size(), c.launched ? 1u : 0u) << run.ws.Log[5];
    EXPECT_FALSE(run.TempExists("vek.dat"));
    EXPECT_EQ(run.ws.Log.back(), "DestroyWindow Form1");
  }
}

// The close step fires right after the WinExec line, while UsageTurns keeps the program running,
// so the wait must end on the request without a single poll.
TEST(PreSetupRun, ATerminationRequestDuringTheWaitEndsItBeforeTheUsageIsPolled) {
  TStubRun run(SmallInstaller(), {TScriptStep::ClickOn("Button1", kOkAfterShow),
                                  TScriptStep::CloseWindow("WinExec")});
  run.system.UsageTurns = 1000000;  // the setup program never ends by itself
  run.RunToEnd();
  EXPECT_EQ(run.system.UsagePolls, 0);
  EXPECT_EQ(run.Lines("MessageBox").size(), 0u);
  EXPECT_EQ(run.Lines("WinExec").size(), 1u);
  EXPECT_FALSE(run.TempExists("vek_s32.exe"));  // cleaned up all the same
}

TEST(PreSetupRun, ATerminationRequestBeforeTheLaunchStartsNothingAndCleansUp) {
  // Closed during the copy, during the expansion, or in the pause before the launch.
  for (const std::string& closeAfter : {Fill(71), Fill(140), kFullBar}) {
    TStubRun run(SmallInstaller(), {TScriptStep::ClickOn("Button1", kOkAfterShow),
                                    TScriptStep::CloseWindow(closeAfter)});
    run.WriteTemp("veksetup.bat", "bat");
    run.Create();
    run.app.Run();
    EXPECT_TRUE(run.Lines("WinExec").empty()) << closeAfter;
    EXPECT_TRUE(run.Lines("MessageBox").empty()) << closeAfter;
    EXPECT_EQ(run.form->ExitStatus(), kExitCancelled) << closeAfter;
    // The copy and the expansion ran to their end, as a request is noticed only at the launch;
    // then the fixed list went, as after a failed launch.
    EXPECT_EQ(testing::TFakeSystem::TempListing(), "vek.dat=3000 veksetup.bat=3") << closeAfter;
  }
}

// The expected value is the started program's status as an int: 0xFFFFFFFF reads as -1, and
// 0xC0000005 keeps all its bits.
TEST(PreSetupRun, TheExitStatusTellsHowTheRunEnded) {
  const struct {
    const char* what;
    std::vector<uint8_t> installer;
    std::vector<TScriptStep> script;
    uint32_t setupStatus;  // what the started program exits with
    int expected;
  } cases[] = {
      {"setup ran", SmallInstaller(), {TScriptStep::ClickOn("Button1", kOkAfterShow)}, 0, 0},
      {"setup failed", SmallInstaller(), {TScriptStep::ClickOn("Button1", kOkAfterShow)}, 42, 42},
      // Crash codes of a Windows host: all 32 bits come back, none reads as "cancelled".
      {"setup crashed",
       SmallInstaller(),
       {TScriptStep::ClickOn("Button1", kOkAfterShow)},
       0xC0000005u,
       static_cast<int>(0xC0000005u)},
      {"setup ended -1",
       SmallInstaller(),
       {TScriptStep::ClickOn("Button1", kOkAfterShow)},
       0xFFFFFFFFu,
       -1},
      {"cancelled",
       SmallInstaller(),
       {TScriptStep::ClickOn("Button2", kOkAfterShow)},
       0,
       kExitCancelled},
      {"closed", SmallInstaller(), {}, 0, kExitCancelled},
      {"payload short",
       AssembleInstaller(100, QuillboxStrings("10000", "0"), {1, 2, 3}, {}),
       {TScriptStep::ClickOn("Button1", kOkAfterShow)},
       0,
       kExitDamaged},
      {"size no number",
       AssembleInstaller(100, QuillboxStrings("x", "0"), {}, {}),
       {TScriptStep::ClickOn("Button1", kOkAfterShow)},
       0,
       kExitDamaged},
      {"launch failed",
       AssembleInstaller(500, QuillboxStrings("3000", "0"), SetupArchive({{"vek.txt", "x"}}, 3000),
                         {}),
       {TScriptStep::ClickOn("Button1", kOkAfterShow)},
       0,
       kExitLaunchFailed},
      {"expansion failed",
       AssembleInstaller(100, QuillboxStrings("3000", "0"), std::vector<uint8_t>(3000, 'Q'), {}),
       {TScriptStep::ClickOn("Button1", kOkAfterShow)},
       0,
       kExitExpansionFailed},
  };
  for (const auto& c : cases) {
    TStubRun run(c.installer, c.script);
    run.system.SetupStatus = c.setupStatus;
    run.Create();
    run.app.Run();
    EXPECT_EQ(run.form->ExitStatus(), c.expected) << c.what;
  }
}

// The second step comes after the first run's phases. One hourglass, one frame and one launch show
// that the phases started only once.
TEST(PreSetupRun, ASecondClickCannotStartThePhasesAgain) {
  for (TScriptStep second : {TScriptStep::ClickOn("Button1"), TScriptStep::Press(kKeyEnter)}) {
    TStubRun run(SmallInstaller(), {TScriptStep::ClickOn("Button1", kOkAfterShow), second});
    run.RunToEnd();
    EXPECT_EQ(run.Lines("Screen.Cursor := crHourGlass").size(), 1u);
    EXPECT_EQ(run.Lines("WinExec").size(), 1u);
    EXPECT_EQ(run.Lines(kFrame).size(), 1u);
  }
}

TEST(PreSetupRun, PauseSecondsEndsAfterMoreThanItsSecondsAlsoAcrossMidnight) {
  // Clock counts seconds of the day: 36000 is 10:00:00, so a pause of 2 seconds ends at 36003, the
  // 10:00:03 seen in the launch lines.
  const struct {
    double start;
    int16_t seconds;
    double end;
  } cases[] = {
      {36000.0, 2, 36003.0},   // the first reading of second start + 3
      {36000.75, 2, 36003.0},  // fractions of the starting second do not count
      {86399.0, 2, 86402.0},   // 23:59:59 to 00:00:02
      {86398.5, 2, 86401.0},  {36000.0, 0, 36001.0},
  };
  for (const auto& c : cases) {
    TStubRun run(SmallInstaller());
    run.Create();
    run.system.Clock = c.start;
    run.form->PauseSeconds(c.seconds);
    EXPECT_DOUBLE_EQ(run.system.Clock, c.end) << c.start;
  }
}

TEST(PreSetupRun, DeleteTempFilesDeletesTheFixedListInOrderAndNothingElse) {
  // There are 27 names: these four, vek0.bmp to vek12.bmp, then ten more.
  std::vector<std::string> expected = {"zdata1.dsk", "vek_u16.ex_", "vek_u32.ex_", "veklst.dat"};
  for (int i = 0; i <= 12; ++i) expected.push_back("vek" + std::to_string(i) + ".bmp");
  for (const char* name : {"vek.mid", "vek.wav", "vek.avi", "vek.txt", "vek.reg", "setup.inf",
                           "vek_s16.exe", "vek_s32.exe", "vek_uxx.ex_", "vek_x32.ex_"})
    expected.push_back(name);
  std::vector<std::string> listed;
  for (const std::string& path : TempFileList()) listed.push_back(path.substr(8));
  EXPECT_EQ(listed, expected);
  ASSERT_EQ(TempFileList().size(), 27u);
  EXPECT_EQ(TempFileList()[0].substr(0, 8), "C:\\temp\\");

  testing::TempDir drive(true);
  for (const std::string& name : expected) drive.Write("temp/" + name, "x");
  for (const char* other : {"vek.dat", "veksetup.bat", "vek13.bmp", "readme.txt"})
    drive.Write(std::string("temp/") + other, "keep");
  // DeleteTempFiles changes the current directory, so the old one is kept to be restored.
  const std::string cwd = std::filesystem::current_path().string();
  DeleteTempFiles();
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  char root[4096];
  ASSERT_NE(realpath(drive.Path().c_str(), root), nullptr);
  EXPECT_EQ(std::string(here), std::string(root));  // C:\ became the current directory
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  // Every listed name is gone, while vek13.bmp, one past the numbered range, stays with the other
  // files that are not on the list.
  for (const std::string& name : expected) EXPECT_FALSE(drive.Exists("temp/" + name)) << name;
  for (const char* other : {"vek.dat", "veksetup.bat", "vek13.bmp", "readme.txt"})
    EXPECT_TRUE(drive.Exists(std::string("temp/") + other)) << other;
}

}  // namespace
}  // namespace presetup

namespace presetup {
namespace {

const std::string kExpandError =
    "MessageBox(\"Error decompressing temporary files. C:\\temp full or some files write "
    "protected.\", \"Setup\", 0x30)";

// With temp a symbolic link to another directory, the run stops with the expansion message and
// kExitDriveUnusable.
TEST(PreSetupTempSafety, ATempDirThatIsALinkIsRefusedAndNothingGoesThroughIt) {
  TStubRun run(SmallInstaller(), {TScriptStep::ClickOn("Button1", kOkAfterShow)});
  testing::TempDir elsewhere;
  elsewhere.Write("vek.dat", "precious");
  elsewhere.Write("veksetup.bat", "precious");
  ASSERT_EQ(symlink(elsewhere.Path().c_str(), (run.drive / "temp").c_str()), 0);
  run.Create();
  run.app.Run();
  EXPECT_EQ(run.Lines("MessageBox"), std::vector<std::string>{kExpandError});
  EXPECT_TRUE(run.Lines("WinExec").empty());
  EXPECT_EQ(run.form->ExitStatus(), kExitDriveUnusable);
  run.form->Button2Click();  // the cancel path deletes nothing through it either
  run.form.reset();
  // The files in the link's target keep their names and contents, so nothing was written or
  // deleted through temp.
  EXPECT_EQ(elsewhere.Files(), (std::vector<std::string>{"vek.dat", "veksetup.bat"}));
  EXPECT_EQ(elsewhere.Read("vek.dat"), Text("precious"));
}

TEST(PreSetupTempSafety, ATempDirOthersMayWriteInIsRefusedWithAdministratorRightsUnlessAccepted) {
  const struct {
    mode_t mode;
    bool accept;
  } cases[] = {{0755, false}, {0775, false}, {01777, false}, {0757, false}, {0777, true}};
  for (const auto& c : cases) {
    TStubRun run(SmallInstaller(), {TScriptStep::ClickOn("Button1", kOkAfterShow)});
    run.WriteTemp("notes.txt", "x");
    ASSERT_EQ(chmod((run.drive / "temp").c_str(), c.mode), 0);
    run.form->AcceptSharedTemp = c.accept;
    run.Create();
    run.app.Run();
    // 022 selects the group and others write bits: 0775 and 0757 set one each, 01777 sets both,
    // and 0755 sets neither.
    const bool othersMayWrite = (c.mode & 022) != 0;
    // A refusal also needs ProcessIsElevated, so in a test process without those rights every case
    // runs to the launch.
    const bool refused = othersMayWrite && !c.accept && ProcessIsElevated();
    const std::vector<std::string> boxes = run.Lines("MessageBox");
    if (refused) {
      ASSERT_EQ(boxes.size(), 1u) << std::oct << c.mode;
      EXPECT_NE(boxes[0].find("--accept-shared-temp"), std::string::npos) << boxes[0];
      EXPECT_TRUE(run.Lines("WinExec").empty());
      EXPECT_EQ(run.form->ExitStatus(), kExitDriveUnusable);
      EXPECT_EQ(testing::TFakeSystem::TempListing(), "notes.txt=1");  // nothing written
    } else {
      EXPECT_TRUE(boxes.empty()) << std::oct << c.mode;
      EXPECT_EQ(run.Lines("WinExec").size(), 1u) << std::oct << c.mode;
    }
  }
}

TEST(PreSetupTempSafety, TheCreatedTempDirAndItsFilesAreForOthersToReadOnly) {
  TStubRun run(SmallInstaller());
  // A umask of 002 would leave a group write bit, so the checks below show the modes are set
  // regardless of the mask.
  const mode_t mask = umask(002);  // a mask that would let the group write
  run.Create();
  ASSERT_TRUE(run.form->CopyPayload());
  ASSERT_TRUE(run.form->ExpandSetupArchive());
  umask(mask);
  struct stat st {};
  ASSERT_EQ(stat((run.drive / "temp").c_str(), &st), 0);
  // The directory is exactly 0755, and every file gives group and others at most read access, 0044
  // in the low bits.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  for (const char* name : {"vek.dat", "zdata1.dsk", "vek_s32.exe", "vek.txt"}) {
    ASSERT_EQ(stat((run.drive / (std::string("temp/") + name)).c_str(), &st), 0) << name;
    EXPECT_EQ(st.st_mode & 0077, 0044u) << name;
  }
}

// The launch starts vek_s32.exe only as the expansion left it. Changing its bytes, its size or its
// link count afterwards makes the launch fail with code 5.
TEST(PreSetupTempSafety, OnlyTheSetupProgramTheArchiveDeliveredIsStarted) {
  auto launchError = [](int code) {
    return "MessageBox(\"Error during launching vek_s??.exe! Error-Code:_" + std::to_string(code) +
           "\", \"Setup\", 0x30)";
  };
  const struct {
    const char* what;
    std::function<void(TStubRun&)> change;
    int code;  // the launch error, 0 when it starts
  } cases[] = {
      {"as delivered", [](TStubRun&) {}, 0},
      {"same size, other bytes", [](TStubRun& run) { run.WriteTemp("vek_s32.exe", "#!/bin/sX\n"); },
       5},
      {"other size", [](TStubRun& run) { run.WriteTemp("vek_s32.exe", "#!/bin/sh\n\n"); }, 5},
      {"a second name",
       [](TStubRun& run) {
         // A hard link leaves the bytes and the size unchanged but gives the file a second name.
         ASSERT_EQ(link((run.drive / "temp/vek_s32.exe").c_str(), (run.drive / "other").c_str()),
                   0);
       },
       5},
      {"a symbolic link",
       [](TStubRun& run) {
         run.drive.Write("copy.exe", "#!/bin/sh\n");
         std::filesystem::remove(run.drive / "temp/vek_s32.exe");
         ASSERT_EQ(
             symlink((run.drive / "copy.exe").c_str(), (run.drive / "temp/vek_s32.exe").c_str()),
             0);
       },
       2},  // the drive refuses the link: no 32-bit program, and the 16-bit one is missing
  };
  for (const auto& c : cases) {
    TStubRun run(SmallInstaller());
    run.Create();
    ASSERT_TRUE(run.form->CopyPayload());
    ASSERT_TRUE(run.form->ExpandSetupArchive());
    c.change(run);
    run.form->LaunchSetup();
    // The launch line appears only in the case where the program is started as delivered.
    EXPECT_EQ(run.Lines("WinExec C:\\temp\\vek_s32.exe").size(), c.code == 0 ? 1u : 0u) << c.what;
    if (c.code == 0) {
      EXPECT_TRUE(run.Lines("MessageBox").empty()) << c.what;
    } else {
      EXPECT_EQ(run.Lines("MessageBox"), std::vector<std::string>{launchError(c.code)}) << c.what;
      EXPECT_EQ(run.form->ExitStatus(), kExitLaunchFailed) << c.what;
    }
  }
}

}  // namespace
}  // namespace presetup
