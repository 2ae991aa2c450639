// presetup-kit pack, inspect and unpack, run as the built binary.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/archive_bytes.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace presetup {
namespace {

using testing::ArchiveBytes;
using testing::ProcessResult;
using testing::TempDir;

// Runs the built binary named by PRESETUP_KIT; the tests read the exit code, stdout and stderr
// from the result.
ProcessResult Kit(const std::vector<std::string>& args) {
  return testing::RunProcess(PRESETUP_KIT, args);
}

// The texts directory from the source tree, passed to every pack as --texts.
const std::string kTexts = std::string(PRESETUP_SOURCE_DIR) + "/examples/texts";

// A stub image, a setup archive of two stored entries and a data blob in dir.
void WriteInputs(const TempDir& dir, size_t stubSize) {
  // All bytes are 0x7F so a test can recognise this stub at the head of an output;
  // PackFindsTheInstalledStubBesideItself relies on it.
  dir.Write("stub", std::vector<uint8_t>(stubSize, 0x7F));
  ArchiveBytes setup;
  // The total 9 is the sum of the entry sizes, 4 for "read" and 5 for "info!"; inspect reports the
  // resulting archive as 96 bytes.
  setup.Header("NON", 9)
      .Add({"vek.txt", {'r', 'e', 'a', 'd'}})
      .Add({"setup.inf", {'i', 'n', 'f', 'o', '!'}});
  dir.Write("setup.arc", setup.Bytes());
  std::vector<uint8_t> data(5000);
  // i * 7 truncated to a byte makes the data begin 00 07 0E, which inspect prints because the data
  // has no archive header.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  dir.Write("data.bin", data);
}

// "--stub" and its path must stay at indices 1 and 2, because PackArgsWithoutStub erases exactly
// those.
std::vector<std::string> PackArgs(const TempDir& dir, const std::string& output) {
  return {"pack",   "--stub",         dir / "stub", "--texts", kTexts, "--setup", dir / "setup.arc",
          "--data", dir / "data.bin", "-o",         output};
}

TEST(KitInstaller, PackInspectUnpackRoundTrip) {
  TempDir dir;
  WriteInputs(dir, 187616);
  ProcessResult packed = Kit(PackArgs(dir, dir / "setup.exe"));
  ASSERT_EQ(packed.code, 0) << packed.err;
  struct stat st {};
  ASSERT_EQ(stat((dir / "setup.exe").c_str(), &st), 0);
  // Zeros in front of the setup size end the file on a multiple of 8, so that signing adds no
  // padding: 6 of them here.
  EXPECT_EQ(st.st_size, 187616 + 1 + 10 + 325 + 2 + 4 + 96 + 5000 + 4 + 6);
  // The sum above without the zeros is 193058, which is 2 past a multiple of 8; six zeros bring it
  // to 193064 = 8 × 24133.
  EXPECT_EQ(st.st_size % 8, 0);

  ProcessResult inspected = Kit({"inspect", dir / "setup.exe"});
  EXPECT_EQ(inspected.code, 0) << inspected.err;
  // The offsets agree with one another: the stub's 187616 bytes are the payload start, the setup
  // archive sits at 187964, and the data follows its 96 bytes at 188060 = 187964 + 96.
  for (const char* expected :
       {"trailer:       49 49 06 DE (payload at 187616 = 18761 * 10 + 6)", "separator:     0x00",
        "   1 cancel_caption    7 \"Can&cel\"",
        "   5 expand_error     80 \"Error decompressing temporary files. C:\\temp full",
        "   9 setup_size        8 \"00000096\"", "  10 data_size         4 \"5000\"",
        "data start:    187964",
        "setup archive: 96 bytes at 187964, within the file, 1 archive "
        "(NON), 2 entries",
        "data archive : 5000 bytes at 188060, within the file, no archive header (begins 00 07 0E"})
    EXPECT_NE(inspected.out.find(expected), std::string::npos) << expected << "\n" << inspected.out;

  // Unpack writes the stub, a texts file, the setup archive as vek.dat and the data as zdata1.dsk
  // into out; the checks below compare each with its input.
  ProcessResult unpacked = Kit({"unpack", dir / "setup.exe", "-d", dir / "out"});
  ASSERT_EQ(unpacked.code, 0) << unpacked.err;
  EXPECT_EQ(dir.Read("out/stub"), dir.Read("stub"));
  EXPECT_EQ(dir.Read("out/vek.dat"), dir.Read("setup.arc"));
  EXPECT_EQ(dir.Read("out/zdata1.dsk"), dir.Read("data.bin"));

  // Packing what unpack wrote gives the same installer, byte for byte.
  ProcessResult repacked =
      Kit({"pack", "--stub", dir / "out/stub", "--texts", dir / "out/texts", "--setup",
           dir / "out/vek.dat", "--data", dir / "out/zdata1.dsk", "-o", dir / "again.exe"});
  ASSERT_EQ(repacked.code, 0) << repacked.err;
  EXPECT_EQ(dir.Read("again.exe"), dir.Read("setup.exe"));
}

// pack's arguments without the stub.
std::vector<std::string> PackArgsWithoutStub(const TempDir& dir, const std::string& output) {
  std::vector<std::string> args = PackArgs(dir, output);
  // Drops "--stub" and its path, leaving "pack" first.
  args.erase(args.begin() + 1, args.begin() + 3);
  return args;
}

// n is clamped to the size, so a short file gives a shorter vector and the comparison fails
// instead of reading past the end.
std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t n) {
  return std::vector<uint8_t>(bytes.begin(),
                              bytes.begin() + static_cast<long>(std::min(n, bytes.size())));
}

TEST(KitInstaller, PackFindsTheInstalledStubBesideItself) {
  // An installation in miniature: the kit in bin/, two told-apart stubs in lib/presetup/.
  TempDir dir;
  WriteInputs(dir, 100);
  std::filesystem::create_directories(dir / "usr/bin");
  // The copied kit is expected to find stubs in ../lib/presetup relative to its own directory, as
  // the cases below check.
  std::filesystem::copy_file(PRESETUP_KIT, dir / "usr/bin/presetup-kit");
  dir.Write("usr/lib/presetup/presetup", std::string(100, 'N'));
  dir.Write("usr/lib/presetup/presetup-console", std::string(100, 'C'));
  auto kit = [&](std::vector<std::string> args) {
    return testing::RunProcess(dir / "usr/bin/presetup-kit", args);
  };
  const struct {
    std::vector<std::string> extra;
    char stub;
  } cases[] = {{{}, 'N'}, {{"--flavour", "native"}, 'N'}, {{"--flavour", "console"}, 'C'}};
  for (const auto& c : cases) {
    std::vector<std::string> args = PackArgsWithoutStub(dir, dir / "setup.exe");
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // --force is needed because every pass writes the same setup.exe.
    args.push_back("--force");
    ProcessResult packed = kit(args);
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(Head(dir.Read("setup.exe"), 100), std::vector<uint8_t>(100, c.stub));
  }
  // Without the native stub the console one serves; asked for by name, the native one is missing.
  std::filesystem::remove(dir / "usr/lib/presetup/presetup");
  ProcessResult fallback = kit(PackArgsWithoutStub(dir, dir / "console.exe"));
  ASSERT_EQ(fallback.code, 0) << fallback.err;
  EXPECT_EQ(Head(dir.Read("console.exe"), 100), std::vector<uint8_t>(100, 'C'));
  // Each case must fail with exit code 2 and write nothing: the native stub is gone, "gui" is no
  // flavour, and --flavour is refused together with --stub.
  const std::vector<std::vector<std::string>> refused = {
      {"--flavour", "native"},
      {"--flavour", "gui"},
      {"--flavour", "console", "--stub", dir / "stub"}};
  for (const auto& extra : refused) {
    std::vector<std::string> args = PackArgsWithoutStub(dir, dir / "refused.exe");
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult r = kit(args);
    EXPECT_EQ(r.code, 2) << extra[1];
    EXPECT_FALSE(dir.Exists("refused.exe"));
  }
  // --stub still wins.
  ProcessResult explicitStub = kit(PackArgs(dir, dir / "explicit.exe"));
  ASSERT_EQ(explicitStub.code, 0) << explicitStub.err;
  EXPECT_EQ(Head(dir.Read("explicit.exe"), 100), std::vector<uint8_t>(100, 0x7F));
}

TEST(KitInstaller, PackFindsTheStubOfTheBuildTree) {
  TempDir dir;
  WriteInputs(dir, 100);
  const std::string console = PRESETUP_STUB;
  // The native stub's path is built from the console stub's directory plus "presetup"; the
  // expected head is the native stub when it exists, otherwise the console one.
  const std::string native = console.substr(0, console.find_last_of('/') + 1) + "presetup";
  ProcessResult packed = Kit(PackArgsWithoutStub(dir, dir / "setup.exe"));
  ASSERT_EQ(packed.code, 0) << packed.err;
  const std::vector<uint8_t> expected =
      TempDir::ReadFile(std::filesystem::exists(native) ? native : console);
  EXPECT_EQ(Head(dir.Read("setup.exe"), expected.size()), expected);
}

TEST(KitInstaller, PackRefusesWhatTheStubCouldNotUse) {
  TempDir dir;
  WriteInputs(dir, 1000);
  // The stub is 655606 bytes; the expected message names 655605, one less.
  dir.Write("big-stub", std::vector<uint8_t>(655606, 0));
  dir.Write("long.texts", "caption=" + std::string(256, 'x') + "\n");
  dir.Write("bad.texts", "colour=red\n");
  dir.Write("not-an-archive", "PK\x03\x04 zip, not ours");
  dir.Write("exists.exe", "x");
  auto with = [&](const std::string& option, const std::string& value) {
    std::vector<std::string> args = PackArgs(dir, dir / "out.exe");
    // Replaces only the value that follows the option, keeping the rest of PackArgs as it is.
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == option) args[i + 1] = value;
    return args;
  };
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {with("--stub", dir / "big-stub"), 1, "655605"},
      {with("--texts", dir / "long.texts"), 1, "at most 255 fit"},
      {with("--texts", dir / "bad.texts"), 1, "unknown key \"colour\""},
      {with("--setup", dir / "not-an-archive"), 1, "archive header"},
      {with("-o", dir / "exists.exe"), 3, "--force"},
      {with("--data", dir / "missing"), 3, "missing"},
      {{"pack", "--stub", dir / "stub"}, 2, "pack needs --texts"},
  };
  for (const auto& c : cases) {
    ProcessResult r = Kit(c.args);
    EXPECT_EQ(r.code, c.code) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // No failing case may leave a partial out.exe behind.
    EXPECT_FALSE(dir.Exists("out.exe")) << c.message;
  }
  // With --force, the existing exists.exe is overwritten and pack succeeds.
  EXPECT_EQ(Kit([&] {
              auto args = with("-o", dir / "exists.exe");
              args.push_back("--force");
              return args;
            }())
                .code,
            0);
}

TEST(KitInstaller, InspectAndUnpackReportDamagedInstallers) {
  TempDir dir;
  WriteInputs(dir, 1000);
  ASSERT_EQ(Kit(PackArgs(dir, dir / "good.exe")).code, 0);
  std::vector<uint8_t> good = dir.Read("good.exe");
  ASSERT_GT(good.size(), 100u);
  // Replaces only the trailer's last byte; inspect is expected to name the wrong marker value.
  std::vector<uint8_t> marker(good.begin(), good.end() - 1);
  marker.push_back(0xDF);  // the trailer's last byte
  dir.Write("marker.exe", marker);
  // Cutting 100 bytes and putting back the last 4 removes 96 bytes just before the trailer, the
  // number the expected message reports.
  std::vector<uint8_t> truncated(good.begin(), good.end() - 100);
  truncated.insert(truncated.end(), good.end() - 4, good.end());  // trailer kept
  dir.Write("truncated.exe", truncated);
  for (const auto& [file, problem] :
       {std::pair<std::string, std::string>{"marker.exe", "trailer marker is 0xDF"},
        // 96 bytes cut before the trailer, all of them of the archives.
        {"truncated.exe", "run 96 bytes past the start of the trailer"}}) {
    ProcessResult inspected = Kit({"inspect", dir / file});
    EXPECT_EQ(inspected.code, 1) << file;
    EXPECT_NE(inspected.err.find(problem), std::string::npos) << inspected.err;
    ProcessResult unpacked = Kit({"unpack", dir / file, "-d", dir / ("out-" + file)});
    EXPECT_EQ(unpacked.code, 1) << file;
    // A failed unpack must not have written the setup archive.
    EXPECT_FALSE(dir.Exists("out-" + file + "/vek.dat")) << file;
  }
  ASSERT_EQ(Kit({"unpack", dir / "good.exe", "-d", dir / "out"}).code, 0);
  // Unpacking into the same directory a second time is refused with code 3 and a hint to use
  // --force, which then allows it.
  ProcessResult again = Kit({"unpack", dir / "good.exe", "-d", dir / "out"});
  EXPECT_EQ(again.code, 3);
  EXPECT_NE(again.err.find("--force"), std::string::npos);
  EXPECT_EQ(Kit({"unpack", dir / "good.exe", "-d", dir / "out", "--force"}).code, 0);
}

}  // namespace
}  // namespace presetup
