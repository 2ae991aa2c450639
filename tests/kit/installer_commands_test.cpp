// presetup-kit pack, inspect and unpack, run as the built binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "payload/stub_marker.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"

namespace presetup {
namespace {

using testing::ArchiveBytes;
using testing::ProcessResult;
using testing::TempDir;

// Runs the presetup-kit binary given by PRESETUP_KIT with these arguments and returns its exit
// code together with what it wrote to stdout and stderr, so every test drives the real command
// line rather than library calls.
ProcessResult Kit(const std::vector<std::string>& args) {
  return testing::RunProcess(PRESETUP_KIT, args);
}

// Texts file from the source tree's examples; the round-trip test's expected inspect lines, such
// as cancel_caption "Can&cel", come from it.
const std::string kTexts = std::string(PRESETUP_SOURCE_DIR) + "/examples/texts";

// A stub image of size bytes (at least 100) that carries the stub marker.
std::vector<uint8_t> StubImage(size_t size, uint8_t fill = 0x7F) {
  // Filling with one byte lets a test recognise which stub ended up at the head of an installer by
  // comparing the first bytes against StubImage(size, fill).
  std::vector<uint8_t> image(size, fill);
  const std::string marker = StubMarker();
  // Grows the image only when size is too small to hold the marker at offset 50, so the copy below
  // never writes past the end; for the sizes the tests use (100 and up) the size stays as asked.
  image.resize(std::max(size, 50 + marker.size()), fill);
  // The marker sits at a fixed offset 50 inside the image, not at its end, so the stub's last byte
  // stays the fill byte.
  std::copy(marker.begin(), marker.end(), image.begin() + 50);
  return image;
}

// A stub image, a setup archive of two stored entries and a data blob in dir.
void WriteInputs(const TempDir& dir, size_t stubSize) {
  // Later tests overwrite "stub" after this call, for example with a Windows image, while keeping
  // the setup archive and data blob written here.
  dir.Write("stub", StubImage(stubSize));
  ArchiveBytes setup;
  // The 9 passed with the header matches the 4 + 5 content bytes of the two entries; list later
  // reports this archive as "2 entries, 9 bytes".
  setup.Header("NON", 9)
      .Add({"vek_s32.exe", {'r', 'e', 'a', 'd'}})
      .Add({"setup.inf", {'i', 'n', 'f', 'o', '!'}});
  dir.Write("setup.arc", setup.Bytes());
  std::vector<uint8_t> data(5000);
  // Byte i holds i * 7 truncated to 8 bits, so the blob begins 00 07 0E and carries no archive
  // header, which inspect is expected to report.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  dir.Write("data.bin", data);
}

// The argument positions are fixed: 2 is the stub path, 6 the setup archive, 8 the data blob and
// 10 the output; tests overwrite args[6] and args[8] directly and PackArgsWithoutStub drops
// positions 1 and 2.
std::vector<std::string> PackArgs(const TempDir& dir, const std::string& output) {
  return {"pack",   "--stub",         dir / "stub", "--texts", kTexts, "--setup", dir / "setup.arc",
          "--data", dir / "data.bin", "-o",         output};
}

TEST(KitInstaller, PackInspectUnpackRoundTrip) {
  TempDir dir;
  // 187616 bytes is chosen so that the trailer's payload offset needs both bytes of its high part:
  // 187616 = 18761 * 10 + 6, with 18761 = 0x4949.
  WriteInputs(dir, 187616);
  ProcessResult packed = Kit(PackArgs(dir, dir / "setup.exe"));
  ASSERT_EQ(packed.code, 0) << packed.err;
  struct stat st {};
  // Exit code 0 alone does not show that a file was written, so the output's size is read back
  // with stat.
  ASSERT_EQ(stat((dir / "setup.exe").c_str(), &st), 0);
  // A zero in front of the setup size ends the file on a multiple of 8, so that signing adds no
  // padding: 1 of them here.
  EXPECT_EQ(st.st_size, 187616 + 1 + 10 + 325 + 4 + 4 + 100 + 5000 + 4);
  // 187616 + 1 + 10 + 325 + 4 + 4 + 100 + 5000 + 4 = 193064 = 24133 * 8.
  EXPECT_EQ(st.st_size % 8, 0);

  ProcessResult inspected = Kit({"inspect", dir / "setup.exe"});
  EXPECT_EQ(inspected.code, 0) << inspected.err;
  // The trailer line decodes as follows: bytes 49 49 read little-endian give 18761, times 10 plus
  // the third byte 06 gives 187616, and DE is the marker byte. Data start 187960 is the stub size
  // plus 1 + 10 + 325 + 4 + 4, and the data archive follows the 100-byte setup archive at 188060.
  for (const char* expected :
       {"trailer:       49 49 06 DE (payload at 187616 = 18761 * 10 + 6)", "separator:     0x00",
        "   1 cancel_caption    7 \"Can&cel\"",
        "   5 expand_error     80 \"Error decompressing temporary files. C:\\temp full",
        "   9 setup_size        4 \"0100\"", "  10 data_size         4 \"5000\"",
        "data start:    187960",
        "setup archive: 100 bytes at 187960, within the file, 1 archive "
        "(NON), 2 entries",
        "data archive : 5000 bytes at 188060, within the file, no archive header (begins 00 07 0E"})
    EXPECT_NE(inspected.out.find(expected), std::string::npos) << expected << "\n" << inspected.out;

  // unpack names its outputs itself: stub, texts, vek.dat for the setup archive and zdata1.dsk for
  // the data blob.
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
  // Byte equality here shows that the texts unpack writes reproduce the same strings and the same
  // padding zero as the example texts.
  EXPECT_EQ(dir.Read("again.exe"), dir.Read("setup.exe"));
}

// pack's arguments without the stub.
std::vector<std::string> PackArgsWithoutStub(const TempDir& dir, const std::string& output) {
  std::vector<std::string> args = PackArgs(dir, output);
  // Removes "--stub" and its path, positions 1 and 2, so the kit must find a stub by itself.
  args.erase(args.begin() + 1, args.begin() + 3);
  return args;
}

// Clamps n to the vector's size, so asking for more bytes than exist returns the whole vector
// instead of reading past the end.
std::vector<uint8_t> Head(const std::vector<uint8_t>& bytes, size_t n) {
  return std::vector<uint8_t>(bytes.begin(),
                              bytes.begin() + static_cast<long>(std::min(n, bytes.size())));
}

TEST(KitInstaller, QuietAndVerboseAndCounts) {
  TempDir dir;
  WriteInputs(dir, 4000);
  // A setup archive with one stray byte behind it.
  std::vector<uint8_t> setup = dir.Read("setup.arc");
  // The stray byte makes the setup part 101 bytes, one byte longer than its single archive, which
  // the verbose unpack and inspect lines below both report.
  setup.push_back(0);
  dir.Write("setup.arc", setup);
  std::vector<std::string> pack = PackArgs(dir, dir / "setup.exe");
  pack.push_back("-v");
  ProcessResult packed = Kit(pack);
  ASSERT_EQ(packed.code, 0) << packed.err;
  // rfind with position 0 tests for a prefix: the verbose pack output must begin with the stub
  // line.
  EXPECT_EQ(packed.out.rfind("stub: " + dir / "stub" + "\n", 0), 0u) << packed.out;
  ProcessResult inspected = Kit({"inspect", dir / "setup.exe"});
  EXPECT_NE(inspected.out.find("1 archive (NON), 2 entries, 1 byte after the last archive"),
            std::string::npos)
      << inspected.out;
  // With -q a good installer produces no output on either stream, leaving the exit code as the
  // only result.
  ProcessResult quiet = Kit({"inspect", "-q", dir / "setup.exe"});
  EXPECT_EQ(quiet.code, 0);
  EXPECT_EQ(quiet.out + quiet.err, "");
  dir.Write("not-an-installer", "plain text, no trailer");
  // A file with no trailer makes quiet inspect exit 1 and still print nothing on stdout.
  quiet = Kit({"inspect", "-q", dir / "not-an-installer"});
  EXPECT_EQ(quiet.code, 1);
  EXPECT_EQ(quiet.out, "");
  ProcessResult unpacked = Kit({"unpack", dir / "setup.exe", "-d", dir / "out", "-v"});
  ASSERT_EQ(unpacked.code, 0) << unpacked.err;
  EXPECT_NE(unpacked.out.find(dir / "out/vek.dat  101 bytes\n"), std::string::npos) << unpacked.out;
  // Writes into a fresh directory out2, because unpack into an existing one is refused without
  // --force, as the last test shows.
  EXPECT_EQ(Kit({"unpack", dir / "setup.exe", "-d", dir / "out2", "-q"}).out, "");
}

TEST(KitInstaller, PackFindsTheInstalledStubBesideItself) {
  // An installation in miniature: the kit in bin/, two told-apart stubs in lib/presetup/.
  TempDir dir;
  WriteInputs(dir, 100);
  std::filesystem::create_directories(dir / "usr/bin");
  // The kit looks for stubs relative to its own location, so the binary is copied into the
  // miniature tree and run from there through the lambda below.
  std::filesystem::copy_file(PRESETUP_KIT, dir / "usr/bin/presetup-kit");
  // The fills 'N' and 'C' distinguish the native and console stubs by their first 100 bytes.
  dir.Write("usr/lib/presetup/presetup", StubImage(100, 'N'));
  dir.Write("usr/lib/presetup/presetup-console", StubImage(100, 'C'));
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
    // Every iteration writes the same setup.exe, so from the second case on the output already
    // exists and pack would exit 3 without --force.
    args.push_back("--force");
    ProcessResult packed = kit(args);
    ASSERT_EQ(packed.code, 0) << packed.err;
    EXPECT_EQ(Head(dir.Read("setup.exe"), 100), StubImage(100, static_cast<uint8_t>(c.stub)));
  }
  // Without the native stub the console one serves; asked for by name, the native one is missing.
  std::filesystem::remove(dir / "usr/lib/presetup/presetup");
  // console.exe does not exist yet, so this call needs no --force.
  ProcessResult fallback = kit(PackArgsWithoutStub(dir, dir / "console.exe"));
  ASSERT_EQ(fallback.code, 0) << fallback.err;
  EXPECT_EQ(Head(dir.Read("console.exe"), 100), StubImage(100, 'C'));
  // Each of these must exit 2: the native stub is gone, gui is not an accepted flavour, and
  // --flavour may not be given together with --stub.
  const std::vector<std::vector<std::string>> refused = {
      {"--flavour", "native"},
      {"--flavour", "gui"},
      {"--flavour", "console", "--stub", dir / "stub"}};
  for (const auto& extra : refused) {
    std::vector<std::string> args = PackArgsWithoutStub(dir, dir / "refused.exe");
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult r = kit(args);
    EXPECT_EQ(r.code, 2) << extra[1];
    // No --force is passed and refused.exe never exists beforehand, so its absence shows a refused
    // pack leaves no partial output.
    EXPECT_FALSE(dir.Exists("refused.exe"));
  }
  // --stub still wins.
  ProcessResult explicitStub = kit(PackArgs(dir, dir / "explicit.exe"));
  ASSERT_EQ(explicitStub.code, 0) << explicitStub.err;
  EXPECT_EQ(Head(dir.Read("explicit.exe"), 100), StubImage(100));
}

TEST(KitInstaller, PackFindsTheStubOfTheBuildTree) {
  TempDir dir;
  WriteInputs(dir, 100);
  const std::string console = PRESETUP_STUB;
  // The native stub is looked for as "presetup" in the same directory as PRESETUP_STUB, by keeping
  // everything up to and including the last slash.
  const std::string native = console.substr(0, console.find_last_of('/') + 1) + "presetup";
  ProcessResult packed = Kit(PackArgsWithoutStub(dir, dir / "setup.exe"));
  ASSERT_EQ(packed.code, 0) << packed.err;
  // The native stub is preferred when the build produced one, and the console stub serves
  // otherwise, as in the installed case.
  const std::vector<uint8_t> expected =
      TempDir::ReadFile(std::filesystem::exists(native) ? native : console);
  EXPECT_EQ(Head(dir.Read("setup.exe"), expected.size()), expected);
}

TEST(KitInstaller, PackRefusesWhatTheStubCouldNotUse) {
  TempDir dir;
  WriteInputs(dir, 1000);
  // A 655606-byte stub is refused with an error that quotes 655605, one byte less.
  dir.Write("big-stub", StubImage(655606, 0));
  // A good installer is packed first so it can serve below as a stub that already carries a
  // payload.
  ASSERT_EQ(Kit(PackArgs(dir, dir / "installer.exe")).code, 0);
  ArchiveBytes noProgram, damaged;
  noProgram.Header("NON", 4).Add({"vek_s32.txt", {'t', 'e', 'x', 't'}});
  dir.Write("no-program.arc", noProgram.Bytes());
  // The entry declares five bytes and holds four.
  damaged.Header("NON", 5).Add({"vek_s32.exe", {'e', 'x', 'e', '!'}, kMethodStored, 5});
  dir.Write("damaged.arc", damaged.Bytes());
  std::vector<uint8_t> endsInMarker = StubImage(1000);
  // Setting the last byte to 222, the trailer marker value, must not make pack take the stub for
  // an installer; it is listed among the accepted inputs.
  endsInMarker.back() = 222;
  dir.Write("ends-in-marker", endsInMarker);
  // 256 characters is one more than the "at most 255 fit" limit the error names.
  dir.Write("long.texts", "caption=" + std::string(256, 'x') + "\n");
  dir.Write("bad.texts", "colour=red\n");
  dir.Write("not-an-archive", "PK\x03\x04 zip, not ours");
  dir.Write("exists.exe", "x");
  // Builds the full pack arguments with the value after option replaced, so each case differs from
  // a good pack in one input only.
  auto with = [&](const std::string& option, const std::string& value) {
    std::vector<std::string> args = PackArgs(dir, dir / "out.exe");
    for (size_t i = 0; i + 1 < args.size(); ++i)
      if (args[i] == option) args[i + 1] = value;
    return args;
  };
  // Exit codes seen here: 1 for unusable input content, 3 for file trouble (output already exists,
  // input missing) and 2 for incomplete usage.
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {with("--stub", dir / "big-stub"), 1, "655605"},
      {with("--texts", dir / "long.texts"), 1, "at most 255 fit"},
      {with("--texts", dir / "bad.texts"), 1, "unknown key \"colour\""},
      {with("--setup", dir / "not-an-archive"), 1, "archive header"},
      {with("--stub", "/bin/ls"), 1, "/bin/ls: not a presetup stub"},
      {with("--stub", dir / "installer.exe"), 1, "installer.exe: already carries a payload"},
      {with("--setup", dir / "no-program.arc"), 1, "neither vek_s32.exe nor vek_s16.exe"},
      {with("--setup", dir / "damaged.arc"), 1, "damaged setup archive: vek_s32.exe: "},
      {with("-o", dir / "exists.exe"), 3, "--force"},
      {with("--data", dir / "missing"), 3, "missing"},
      {{"pack", "--stub", dir / "stub"}, 2, "pack needs --texts"},
  };
  for (const auto& c : cases) {
    ProcessResult r = Kit(c.args);
    EXPECT_EQ(r.code, c.code) << c.message << "\n" << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Each case targets out.exe, and none of them, including refusals about other files, may leave
    // it behind.
    EXPECT_FALSE(dir.Exists("out.exe")) << c.message;
  }
  // --force overwrites the output and --any-setup takes any setup archive; a stub that merely
  // ends in the trailer's marker byte carries no payload.
  const std::vector<std::vector<std::string>> accepted = {
      with("-o", dir / "exists.exe"), with("--setup", dir / "no-program.arc"),
      with("--setup", dir / "damaged.arc"), with("--stub", dir / "ends-in-marker")};
  // extras[i] goes with accepted[i]: --force for the existing output, --any-setup for both setup
  // archives that the checks above refused.
  const std::vector<std::string> extras[] = {{"--force"}, {"--any-setup"}, {"--any-setup"}, {}};
  for (size_t i = 0; i < accepted.size(); ++i) {
    std::vector<std::string> args = accepted[i];
    args.insert(args.end(), extras[i].begin(), extras[i].end());
    // The accepted cases all write out.exe, so each one after the first needs --force to overwrite
    // the previous result.
    args.push_back("--force");
    ProcessResult r = Kit(args);
    EXPECT_EQ(r.code, 0) << i << ": " << r.err;
  }
}

// A Windows image of size bytes that carries the stub marker, its security directory empty.
std::vector<uint8_t> WindowsStub(size_t size) {
  // The image stays all zero apart from the fields set below, which is enough for the kit to find
  // a PE header and read an empty security directory.
  std::vector<uint8_t> image(size, 0);
  const std::string marker = StubMarker();
  // The marker sits at 600, past the PE header at 0x80 and the optional header and directory table
  // that follow it.
  std::copy(marker.begin(), marker.end(), image.begin() + 600);
  image[0] = 'M';
  image[1] = 'Z';
  image[0x3C] = 0x80;  // the PE header at 0x80
  image[0x80] = 'P';
  image[0x81] = 'E';
  // 96 bytes of fixed PE32 optional header fields plus 16 data directories of 8 bytes each gives
  // 224, which still fits in one byte.
  image[0x80 + 20] = 96 + 16 * 8;  // size of the optional header
  // 0x0B then 0x01 is the little-endian optional-header magic 0x10B for PE32.
  image[0x80 + 24] = 0x0B;         // PE32
  image[0x80 + 25] = 0x01;
  // The directory count is the last field of the 96-byte fixed part of the optional header, which
  // starts 24 bytes after the PE signature.
  image[0x80 + 24 + 96 - 4] = 16;  // directory count
  return image;
}

// The installer as signing leaves it: a certificate table appended and the image's security
// directory pointing at it.
std::vector<uint8_t> Signed(std::vector<uint8_t> installer) {
  // The certificate table starts at the installer's old end, so its offset is the unsigned size
  // before the 40 bytes are appended.
  const auto table = static_cast<uint32_t>(installer.size());
  installer.insert(installer.end(), 40, 0xC5);
  // The security directory is data directory 4, each directory being 8 bytes after the 96-byte
  // fixed part of the optional header.
  const size_t entry = 0x80 + 24 + 96 + 4 * 8;
  for (int i = 0; i < 4; ++i) {
    installer[entry + static_cast<size_t>(i)] = static_cast<uint8_t>(table >> (8 * i));
    // Writes the table's file offset and its size of 40 into the security directory entry, both as
    // little-endian 32-bit values.
    installer[entry + 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(40 >> (8 * i));
  }
  return installer;
}

TEST(KitInstaller, ListTestAndExtractReadTheArchivesOfAnInstaller) {
  TempDir dir;
  WriteInputs(dir, 1000);
  dir.Write("stub", WindowsStub(1000));
  // A data blob of two archives back to back; the second holds a name the setup archive has too.
  ArchiveBytes first, second;
  first.Header("NON", 6).Add({"readme.txt", {'r', 'e', 'a', 'd', 'm', 'e'}});
  second.Header("NON", 4).Add({"setup.inf", {'d', 'a', 't', 'a'}});
  std::vector<uint8_t> blob = first.Bytes();
  // The second archive starts right where the first ends, at offset 62 within the data part, as
  // list and its JSON later report.
  blob.insert(blob.end(), second.Bytes().begin(), second.Bytes().end());
  dir.Write("data.arc", blob);
  std::vector<std::string> args = PackArgs(dir, dir / "archives.exe");
  // Position 8 is the --data value in PackArgs.
  args[8] = dir / "data.arc";
  ASSERT_EQ(Kit(args).code, 0);
  // signed.exe is archives.exe with a certificate table appended, so each reading command must
  // find the same three archives in both.
  dir.Write("signed.exe", Signed(dir.Read("archives.exe")));
  // raw.exe keeps the 5000-byte data blob that is no archive, and serves the checks at the end of
  // this test.
  ASSERT_EQ(Kit(PackArgs(dir, dir / "raw.exe")).code, 0);

  for (const char* installer : {"archives.exe", "signed.exe"}) {
    SCOPED_TRACE(installer);
    ProcessResult listed = Kit({"list", dir / installer});
    ASSERT_EQ(listed.code, 0) << listed.err;
    for (const char* expected :
         {"vek.dat, archive at offset 0: 2 entries, 9 bytes", "  vek_s32.exe\n", "  setup.inf\n",
          "zdata1.dsk, archive at offset 0: 1 entry, 6 bytes", "  readme.txt\n",
          "zdata1.dsk, archive at offset 62: 1 entry, 4 bytes"})
      EXPECT_NE(listed.out.find(expected), std::string::npos) << expected << "\n" << listed.out;

    // The JSON form lists each archive with its part, offset and entries; the third archive is the
    // second one inside zdata1.dsk.
    ProcessResult json = Kit({"list", "--json", dir / installer});
    ASSERT_EQ(json.code, 0) << json.err;
    const auto parsed = nlohmann::json::parse(json.out);
    ASSERT_EQ(parsed["archives"].size(), 3u) << json.out;
    EXPECT_EQ(parsed["archives"][0]["part"], "vek.dat");
    EXPECT_EQ(parsed["archives"][0]["entries"][0]["name"], "vek_s32.exe");
    EXPECT_EQ(parsed["archives"][2]["part"], "zdata1.dsk");
    EXPECT_EQ(parsed["archives"][2]["offset"], 62);
    EXPECT_EQ(parsed["archives"][2]["entries"][0]["name"], "setup.inf");

    // test reports each entry as part/name, the same form that extract accepts as a name.
    ProcessResult tested = Kit({"test", dir / installer});
    EXPECT_EQ(tested.code, 0) << tested.err;
    EXPECT_NE(tested.out.find("OK      vek.dat/vek_s32.exe\nOK      vek.dat/setup.inf\n"
                              "OK      zdata1.dsk/readme.txt\nOK      zdata1.dsk/setup.inf\n"
                              "4 of 4 entries OK"),
              std::string::npos)
        << tested.out;

    // Each part into a folder of its name: the two setup.inf do not meet.
    const std::string out = std::string("out-") + installer;
    ProcessResult extracted = Kit({"extract", dir / installer, "-d", dir / out});
    ASSERT_EQ(extracted.code, 0) << extracted.err;
    EXPECT_EQ(dir.Read(out + "/vek.dat/vek_s32.exe"), std::vector<uint8_t>({'r', 'e', 'a', 'd'}));
    // The setup archive's setup.inf is the 5-byte "info!" entry, unlike the 4-byte one in
    // zdata1.dsk.
    EXPECT_EQ(dir.Read(out + "/vek.dat/setup.inf").size(), 5u);
    EXPECT_EQ(dir.Read(out + "/zdata1.dsk/setup.inf"), std::vector<uint8_t>({'d', 'a', 't', 'a'}));
    EXPECT_TRUE(dir.Exists(out + "/zdata1.dsk/readme.txt"));
  }

  // A name is looked for in every part.
  ProcessResult one = Kit({"extract", dir / "archives.exe", "-d", dir / "one", "readme.txt"});
  EXPECT_EQ(one.code, 0) << one.err;
  EXPECT_TRUE(dir.Exists("one/zdata1.dsk/readme.txt"));
  EXPECT_FALSE(dir.Exists("one/vek.dat/vek_s32.exe"));
  // A name may begin with its part, as test shows it, to take the entry of that part only.
  ProcessResult part =
      Kit({"extract", dir / "archives.exe", "-d", dir / "part", "VEK.DAT/setup.inf"});
  EXPECT_EQ(part.code, 0) << part.err;
  EXPECT_TRUE(dir.Exists("part/vek.dat/setup.inf"));
  EXPECT_FALSE(dir.Exists("part/zdata1.dsk"));
  // The second name exists, but in vek.dat rather than zdata1.dsk, so a part prefix limits the
  // search to that part.
  for (const char* name : {"nope.txt", "zdata1.dsk/vek_s32.exe"}) {
    ProcessResult missing = Kit({"extract", dir / "archives.exe", "-d", dir / "none", name});
    EXPECT_EQ(missing.code, 1) << name;
    EXPECT_NE(missing.err.find("is not in the archive"), std::string::npos) << missing.err;
    EXPECT_FALSE(dir.Exists("none/vek.dat/vek_s32.exe")) << name;
  }

  // A data blob that is no archive is said to be one, and is no failure.
  ProcessResult listed = Kit({"list", dir / "raw.exe"});
  EXPECT_EQ(listed.code, 0) << listed.err;
  EXPECT_NE(listed.out.find("zdata1.dsk: 5000 bytes, not an archive"), std::string::npos)
      << listed.out;
  const auto parsed = nlohmann::json::parse(Kit({"list", "--json", dir / "raw.exe"}).out);
  EXPECT_EQ(
      parsed["archives"][1],
      nlohmann::json::parse(R"({"part":"zdata1.dsk","archive":false,"size":5000,"entries":[]})"));
  // Only the setup archive's two entries are counted; the non-archive data part adds none and
  // still passes.
  ProcessResult tested = Kit({"test", dir / "raw.exe"});
  EXPECT_EQ(tested.code, 0) << tested.err;
  EXPECT_NE(tested.out.find("zdata1.dsk: 5000 bytes, not an archive"), std::string::npos);
  EXPECT_NE(tested.out.find("2 of 2 entries OK"), std::string::npos) << tested.out;
  ProcessResult extracted = Kit({"extract", dir / "raw.exe", "-d", dir / "raw"});
  EXPECT_EQ(extracted.code, 0) << extracted.err;
  EXPECT_TRUE(dir.Exists("raw/vek.dat/vek_s32.exe"));
  // A data part that is no archive has no entries, so extract makes no folder for it.
  EXPECT_FALSE(dir.Exists("raw/zdata1.dsk"));
}

TEST(KitInstaller, ReadingCommandsNameTheDamagedPart) {
  TempDir dir;
  WriteInputs(dir, 1000);
  // The setup archive's last entry loses a byte: packed with --any-setup, it is the part at fault.
  ArchiveBytes setup;
  setup.Header("NON", 9).Add({"vek_s32.exe", {'r', 'e', 'a', 'd'}}).Add({"b", {1, 2, 3, 4, 5}});
  // Dropping the last byte cuts the final entry short, while the header still declares 9 bytes.
  dir.Write("short.arc", Head(setup.Bytes(), setup.Bytes().size() - 1));
  std::vector<std::string> args = PackArgs(dir, dir / "short.exe");
  // Position 6 is the --setup value in PackArgs; --any-setup lets pack accept the damaged archive
  // so the reading commands meet it.
  args[6] = dir / "short.arc";
  args.push_back("--any-setup");
  ASSERT_EQ(Kit(args).code, 0);
  // The trailer marker kept but the sizes wrong: an installer, damaged.
  ASSERT_EQ(Kit(PackArgs(dir, dir / "good.exe")).code, 0);
  const std::vector<uint8_t> good = dir.Read("good.exe");
  ASSERT_GT(good.size(), 200u);
  // Removing the last 200 bytes drops the old trailer and 196 bytes of archive data.
  std::vector<uint8_t> bad(good.begin(), good.end() - 200);
  // The new trailer reads as 0x0064 = 100, times 10 plus 0 gives 1000, the stub's size, so the
  // payload offset is right while the sizes point past the end.
  bad.insert(bad.end(), {0x64, 0x00, 0x00, 222});  // payload at 1000
  dir.Write("cut.exe", bad);
  // Every case exits 1 and names the file, then the part at fault where one can be told.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"list", dir / "short.exe"}, "short.exe: vek.dat: Truncated archive"},
      {{"test", dir / "short.exe"}, "short.exe: vek.dat: Truncated archive"},
      {{"extract", dir / "short.exe", "-d", dir / "x"}, "short.exe: vek.dat: Truncated archive"},
      {{"list", dir / "cut.exe"}, "cut.exe: an installer, but damaged: the archives run"},
      {{"test", dir / "cut.exe"}, "cut.exe: an installer, but damaged"},
  };
  for (const auto& c : cases) {
    ProcessResult r = Kit(c.args);
    EXPECT_EQ(r.code, 1) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << "\n" << r.err;
  }
}

TEST(KitInstaller, InspectNamesTheEntriesAndSpeaksJson) {
  TempDir dir;
  WriteInputs(dir, 1000);
  dir.Write("stub", WindowsStub(1000));
  ASSERT_EQ(Kit(PackArgs(dir, dir / "setup.exe")).code, 0);
  dir.Write("signed.exe", Signed(dir.Read("setup.exe")));
  ProcessResult text = Kit({"inspect", dir / "signed.exe"});
  ASSERT_EQ(text.code, 0) << text.err;
  EXPECT_NE(text.out.find("1 archive (NON), 2 entries\n    vek_s32.exe\n    setup.inf\n"),
            std::string::npos)
      << text.out;

  ProcessResult json = Kit({"inspect", "--json", dir / "signed.exe"});
  ASSERT_EQ(json.code, 0) << json.err;
  const auto report = nlohmann::json::parse(json.out);
  // The 40 bytes are the certificate table that Signed appended.
  EXPECT_EQ(report["signature"]["size"], 40);
  EXPECT_EQ(report["trailer"]["payload_offset"], 1000);
  EXPECT_EQ(report["strings"][0]["key"], "cancel_caption");
  EXPECT_EQ(report["strings"][0]["text"], "Can&cel");
  // Index 8 is setup_size, the ninth string, listed as "9 setup_size" by inspect.
  EXPECT_EQ(report["strings"][8]["text"], "0100");  // a zero ends the file on 8 bytes
  EXPECT_EQ(report["setup"]["archives"][0]["entries"],
            nlohmann::json::parse(R"(["vek_s32.exe","setup.inf"])"));
  EXPECT_EQ(report["data"]["archive"], false);
  EXPECT_EQ(report["data"]["size"], 5000);
  EXPECT_TRUE(report["problem"].is_null());

  std::vector<uint8_t> marker = dir.Read("setup.exe");
  // 0xDF replaces the trailer's marker byte 0xDE.
  marker.back() = 0xDF;
  dir.Write("marker.exe", marker);
  // Even when it fails with exit 1, inspect --json writes a report on stdout whose problem field
  // names the wrong byte.
  ProcessResult damaged = Kit({"inspect", "--json", dir / "marker.exe"});
  EXPECT_EQ(damaged.code, 1);
  EXPECT_NE(nlohmann::json::parse(damaged.out)["problem"].get<std::string>().find("0xDF"),
            std::string::npos);
}

TEST(KitInstaller, InspectAndUnpackReportDamagedInstallers) {
  TempDir dir;
  WriteInputs(dir, 1000);
  ASSERT_EQ(Kit(PackArgs(dir, dir / "good.exe")).code, 0);
  std::vector<uint8_t> good = dir.Read("good.exe");
  ASSERT_GT(good.size(), 100u);
  std::vector<uint8_t> marker(good.begin(), good.end() - 1);
  marker.push_back(0xDF);  // the trailer's last byte
  dir.Write("marker.exe", marker);
  // The last 100 bytes go, old trailer included, and the original 4-byte trailer is put back at
  // the new end.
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
    // Each damaged installer gets its own output directory, so the check below cannot see files
    // from the other case.
    ProcessResult unpacked = Kit({"unpack", dir / file, "-d", dir / ("out-" + file)});
    EXPECT_EQ(unpacked.code, 1) << file;
    // A damaged installer is refused before anything is written, so no vek.dat appears.
    EXPECT_FALSE(dir.Exists("out-" + file + "/vek.dat")) << file;
  }
  ASSERT_EQ(Kit({"unpack", dir / "good.exe", "-d", dir / "out"}).code, 0);
  // The same output directory as the previous unpack, so it already holds files.
  ProcessResult again = Kit({"unpack", dir / "good.exe", "-d", dir / "out"});
  // 3 is the same exit code pack uses for an existing output, and the message points to --force.
  EXPECT_EQ(again.code, 3);
  EXPECT_NE(again.err.find("--force"), std::string::npos);
  EXPECT_EQ(Kit({"unpack", dir / "good.exe", "-d", dir / "out", "--force"}).code, 0);
}

}  // namespace
}  // namespace presetup
