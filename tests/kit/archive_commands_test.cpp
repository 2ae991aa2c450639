/*
 * Checks the presetup-kit command line from outside: each test runs the built program through Kit
 * or RunProcess and compares its exit code, stdout, stderr and the files it leaves in a TempDir.
 * Archives come either from the kit's own create command or from the ArchiveBytes builder, which
 * can write damaged headers, wrong checksums, unsafe names and cut-off files. The codes these
 * tests expect are 0 for success, 1 for a fault in the archive or a name it cannot hold, 2 for a
 * bad command line and 3 for a fault on the host side, such as a missing archive or an existing
 * file. Most failures must be exactly one line on stderr. Each test builds its own TempDir, so no
 * test depends on another.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "tests/support/archive_bytes.h"
#include "tests/support/codec_harness.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/walk_samples.h"

namespace presetup {
namespace {

using testing::ArchiveBytes;
using testing::Bytes;
using testing::ProcessResult;
using testing::TempDir;

// Runs the kit with no stdin input; env goes to RunProcess as given, and the tests pass one or
// more space-separated NAME=value settings in it, such as "TZ=EST5 SOURCE_DATE_EPOCH=1".
ProcessResult Kit(const std::vector<std::string>& args, const std::string& env = "") {
  return testing::RunProcess(PRESETUP_KIT, args, "", env);
}

// Counts newline characters, so one message ending in '\n' counts 1, empty output counts 0, and a
// last line without '\n' is not counted.
int Lines(const std::string& s) {
  return static_cast<int>(std::count(s.begin(), s.end(), '\n'));
}

// Help and version end with 0, and every malformed command line ends with 2. The cases cover an
// unknown command, list with no archive, an unknown option, create with no files, the unknown
// method "zip", a key that is not a number, a key with method non, and zero threads.
TEST(KitCli, HelpVersionAndUsageErrors) {
  ProcessResult help = Kit({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("Usage: presetup-kit"), std::string::npos);
  EXPECT_EQ(Kit({"--version"}).code, 0);
  // Neither "a" nor "x.spis" exists, so getting 2 rather than 3 shows the arguments are checked
  // before any file is opened.
  const std::vector<std::vector<std::string>> usage = {
      {"frobnicate"},
      {"list"},
      {"list", "a", "--bogus"},
      {"create", "x.spis"},
      {"create", "x.spis", "-m", "zip", "f"},
      {"create", "x.spis", "--key", "12x", "f"},
      {"create", "x.spis", "-m", "non", "--key", "5", "f"},
      {"create", "x.spis", "-j", "0", "f"}};
  for (const auto& args : usage) {
    ProcessResult r = Kit(args);
    EXPECT_EQ(r.code, 2) << args[0];
    // One line: what is wrong, then where to read about it.
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    // Every usage error ends with this pointer to the help, whether or not the command itself was
    // recognized.
    EXPECT_NE(r.err.find("; try 'presetup-kit"), std::string::npos) << r.err;
  }
  // No arguments at all is a usage error too; only its code is checked here.
  EXPECT_EQ(Kit({}).code, 2);
}

// Pins the exact stderr line for each usage error. A misspelt command or option gets the nearest
// known name as a suggestion, as with 'extarct' giving 'extract' and '--frce' giving '--force'.
// '--jsno=1' is quoted whole but answered with '--json'. 'frobnicate' has no close name and gets
// no suggestion. Each line points to the help of the command that was given.
TEST(KitCli, UsageErrorsNameTheCommandAndTheNearestName) {
  const struct {
    std::vector<std::string> args;
    // The whole of stderr, compared byte for byte, trailing newline included.
    const char* line;
  } cases[] = {
      {{"extarct", "a.spis"},
       "presetup-kit: unknown command 'extarct' (did you mean 'extract'?); "
       "try 'presetup-kit --help'\n"},
      {{"frobnicate"}, "presetup-kit: unknown command 'frobnicate'; try 'presetup-kit --help'\n"},
      {{"extract", "a.spis", "--frce"},
       "presetup-kit: unknown option '--frce' (did you mean '--force'?); "
       "try 'presetup-kit extract --help'\n"},
      {{"list", "a.spis", "--jsno=1"},
       "presetup-kit: unknown option '--jsno=1' (did you mean '--json'?); "
       "try 'presetup-kit list --help'\n"},
      {{"test", "a.spis", "--key"},
       "presetup-kit: option '--key' needs a value; try 'presetup-kit test --help'\n"},
      {{"extract", "a.spis", "--force", "--keep-old"},
       "presetup-kit: --force excludes --keep-old; try 'presetup-kit extract --help'\n"},
      {{"create", "x.spis", "--mtime", "yesterday", "f"},
       "presetup-kit: x.spis: --mtime must be @SECONDS or YYYY-MM-DD[ HH:MM[:SS]] (UTC), not "
       "'yesterday'; try 'presetup-kit create --help'\n"},
  };
  // Besides the exact line, stdout must stay empty, so an error never mixes with normal output.
  for (const auto& c : cases) {
    ProcessResult r = Kit(c.args);
    EXPECT_EQ(r.code, 2) << c.args[0];
    EXPECT_EQ(r.err, c.line);
    EXPECT_EQ(r.out, "");
  }
  // Each command has its own help, on stdout; create's -h is --dereference, as elsewhere.
  const struct {
    std::vector<std::string> args;
    const char* usage;
    const char* option;
  } helps[] = {{{"extract", "--help"}, "Usage: presetup-kit extract ARCHIVE", "--keep-old"},
               {{"extract", "-h"}, "Usage: presetup-kit extract ARCHIVE", "--to-stdout"},
               {{"create", "--help"}, "Usage: presetup-kit create ARCHIVE", "--dereference"},
               {{"list", "x", "--help"}, "Usage: presetup-kit list ARCHIVE", "--quiet"},
               {{"help"}, "Usage: presetup-kit COMMAND", "inspect"}};
  // "list x --help" shows that help wins over an archive argument that does not exist, since the
  // run must still end with 0 and an empty stderr.
  for (const auto& h : helps) {
    ProcessResult r = Kit(h.args);
    EXPECT_EQ(r.code, 0) << h.args[0];
    // rfind starting at position 0 can only match at 0, so this is a prefix check on the usage
    // line.
    EXPECT_EQ(r.out.rfind(h.usage, 0), 0u) << r.out;
    EXPECT_NE(r.out.find(h.option), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // Only the start of the version line is fixed, so the version number itself may change without
  // breaking the test.
  EXPECT_EQ(Kit({"--version"}).out.rfind("presetup-kit ", 0), 0u);
}

// Round-trips one tree through each of the four methods. The archive is created from src with -C
// and ".", listed, tested and extracted, and the files must come back unchanged, including the
// empty one. noise is incompressible and text is highly repetitive, so each method meets both
// kinds of input.
TEST(KitCli, CreateListTestExtractRoundTripEveryMethod) {
  TempDir dir;
  // A fixed seed gives the same 20000 noise bytes on every run, so a failure can be reproduced.
  std::mt19937 rng(3);
  std::vector<uint8_t> noise(20000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  std::string text;
  // i % 37 yields 37 distinct lines, each repeated about 54 times (2000 / 37), which gives the
  // compressors long matches to find.
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i % 37) + " of the sample\n";
  dir.Write("src/noise.bin", noise);
  dir.Write("src/docs/readme.txt", text);
  dir.Write("src/empty", "");
  for (const std::string method : {"non", "rle", "lzh", "lh5"}) {
    const std::string archive = dir / ("a-" + method + ".spis");
    ProcessResult created = Kit({"create", archive, "-m", method, "-C", dir / "src", "."});
    ASSERT_EQ(created.code, 0) << method << created.err;
    ProcessResult listed = Kit({"list", archive});
    EXPECT_EQ(listed.code, 0);
    // The host path docs/readme.txt is listed as docs\readme.txt: names inside the archive use a
    // backslash as separator.
    EXPECT_NE(listed.out.find("docs\\readme.txt"), std::string::npos) << listed.out;
    ProcessResult tested = Kit({"test", archive});
    EXPECT_EQ(tested.code, 0) << method << tested.err;
    const std::string out = dir / ("out-" + method);
    ProcessResult extracted = Kit({"extract", archive, "-d", out});
    ASSERT_EQ(extracted.code, 0) << method << extracted.err;
    EXPECT_EQ(TempDir::ReadFile(out + "/noise.bin"), noise) << method;
    auto readme = TempDir::ReadFile(out + "/docs/readme.txt");
    EXPECT_EQ(std::string(readme.begin(), readme.end()), text) << method;
    // Only existence can be checked for the empty file: it has no bytes to compare.
    EXPECT_TRUE(dir.Exists("out-" + method + "/empty"));
  }
  // Method names in any case; the number of threads does not change a byte.
  const std::string oneThread = dir / "a-lh5-j1.spis";
  // The method name is accepted in upper case, and with -j 1 the result must equal the lh5 archive
  // made above byte for byte. Both come from the same untouched source files, so any difference
  // can only come from the thread count.
  ASSERT_EQ(Kit({"create", oneThread, "-m", "LH5", "-j", "1", "-C", dir / "src", "."}).code, 0);
  EXPECT_EQ(TempDir::ReadFile(oneThread), TempDir::ReadFile(dir / "a-lh5.spis"));
}

// Host names are taken literally. "a\\b.arc" is one file in the working directory whose name
// contains a backslash, not b.arc inside a/. "C:x" is a relative directory named C:x, not a path
// on the drive C that PRESETUP_DRIVE_C points to. Both names are relative, so the kit runs from
// inside dir.
TEST(KitCli, BackslashesAndDriveLettersArePlainCharactersOfHostNames) {
  TempDir dir, driveC;
  dir.Write("src/f.txt", "host");
  std::filesystem::create_directory(dir / "a");
  const std::string env = "PRESETUP_DRIVE_C=" + driveC.Path();
  // Saved so the working directory can be restored. No ASSERT sits between the two chdir calls, so
  // a failing check can never end the test while still inside dir.
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  ProcessResult created = Kit({"create", "a\\b.arc", "-C", "src", "f.txt"}, env);
  ProcessResult extracted = Kit({"extract", "a\\b.arc", "-d", "C:x"}, env);
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(created.code, 0) << created.err;
  EXPECT_TRUE(dir.Exists("a\\b.arc"));
  // a/ exists so that a kit treating '\\' as a separator would have somewhere to write; its
  // staying empty shows it did not.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "a"));  // nothing went into a/ on the way
  EXPECT_EQ(extracted.code, 0) << extracted.err;
  // The extracted file sits in a directory literally named "C:x" under dir, and the redirected
  // drive C stays empty.
  EXPECT_EQ(dir.Read("C:x/f.txt"), Bytes("host"));
  EXPECT_TRUE(std::filesystem::is_empty(driveC.Path()));
}

// An archive made with --key 4242 fails test with code 1 and the "File locked" message when no key
// is given, and also with the near miss 4241. It passes only with 4242, and extract also accepts
// the key from PRESETUP_KEY.
TEST(KitCli, KeysLockAndUnlock) {
  TempDir dir;
  dir.Write("src/f.txt", std::string(4000, 'k'));
  ASSERT_EQ(
      Kit({"create", dir / "k.spis", "-m", "rle", "--key", "4242", "-C", dir / "src", "f.txt"})
          .code,
      0);
  ProcessResult noKey = Kit({"test", dir / "k.spis"});
  EXPECT_EQ(noKey.code, 1);
  EXPECT_NE(noKey.err.find("File locked -- valid key required"), std::string::npos);
  EXPECT_EQ(Kit({"test", dir / "k.spis", "--key", "4241"}).code, 1);
  EXPECT_EQ(Kit({"test", dir / "k.spis", "--key", "4242"}).code, 0);
  EXPECT_EQ(Kit({"extract", dir / "k.spis", "-d", dir / "o"}, "PRESETUP_KEY=4242").code, 0);
  EXPECT_EQ(dir.Read("o/f.txt").size(), 4000u);
}

// Each failure is one stderr line. The code is 1 for a fault in the archive (checksum, signature,
// truncation, unsafe name) and 3 for a fault on the host (a missing archive, a destination that
// cannot be created).
TEST(KitCli, EachFailureIsOneLineWithTheRightCode) {
  TempDir dir;
  // The entry declares checksum 5, which the test expects not to match the data "abc".
  dir.Write("bad-sum.spis",
            ArchiveBytes()
                .Header("RLE", 3)
                .Add({.name = "a.txt", .data = Bytes("abc"), .method = 1, .checksum = 5})
                .Bytes());
  // The header is given a signature the kit must not recognize, as the expected "Can't recognize
  // compressed file header" shows.
  dir.Write("bad-sig.spis", ArchiveBytes().Header("NON", 3, 1, "SPIX\x1A").Bytes());
  // The entry declares 10 data bytes; the file ends after 6 of them.
  std::vector<uint8_t> whole =
      ArchiveBytes().Header("NON", 10).Add({.name = "a.txt", .data = Bytes("0123456789")}).Bytes();
  // 21 bytes of archive header, 25 of entry header and 5 for "a.txt" bring the cut to 51, and 6
  // more data bytes give a file of 57 bytes where 61 are needed.
  dir.Write("truncated.spis", std::vector<uint8_t>(whole.begin(), whole.begin() + 21 + 25 + 5 + 6));
  // ok.txt comes first and must still be written (see below), while the second name tries to climb
  // out of the destination.
  dir.Write("unsafe.spis", ArchiveBytes()
                               .Header("NON", 6)
                               .Add({.name = "ok.txt", .data = Bytes("abc")})
                               .Add({.name = "..\\evil.txt", .data = Bytes("abc")})
                               .Bytes());
  // Names the archive or path in each message so the user can tell which input failed; the
  // "forbidden" case is a destination under /proc that cannot be created, a host fault with code
  // 3.
  const struct {
    std::vector<std::string> args;
    int code;
    const char* message;
  } cases[] = {
      {{"test", dir / "bad-sum.spis"}, 1, "Bad checksum during expansion -- data may be invalid"},
      {{"list", dir / "bad-sig.spis"}, 1, "Can't recognize compressed file header"},
      {{"test", dir / "truncated.spis"}, 1, "truncated"},
      {{"extract", dir / "unsafe.spis", "-d", dir / "u"}, 1, "..\\evil.txt"},
      {{"list", dir / "missing.spis"}, 3, "missing.spis"},
      {{"extract", dir / "bad-sum.spis", "-d", "/proc/forbidden"}, 3, "forbidden"},
  };
  for (const auto& c : cases) {
    ProcessResult r = Kit(c.args);
    // c.args[1] is the archive path, which labels the case in a failure report.
    EXPECT_EQ(r.code, c.code) << c.args[1];
    EXPECT_EQ(Lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Extraction stops at or skips the unsafe entry without undoing what came before it.
  EXPECT_EQ(dir.Read("u/ok.txt"), Bytes("abc"));  // the entries before the refused one stay
  // Honoring "..\\" from u/ would have written dir/u/../evil.txt, which is dir/evil.txt.
  EXPECT_FALSE(dir.Exists("evil.txt"));
}

// An existing file is not overwritten by default: the run ends with 3, points to --force, and
// leaves "old" in place. With --force the same extraction succeeds and writes "new".
TEST(KitCli, ExtractKeepsExistingFilesUnlessForced) {
  TempDir dir;
  dir.Write("a.spis",
            ArchiveBytes().Header("NON", 3).Add({.name = "a.txt", .data = Bytes("new")}).Bytes());
  dir.Write("o/a.txt", "old");
  ProcessResult kept = Kit({"extract", dir / "a.spis", "-d", dir / "o"});
  EXPECT_EQ(kept.code, 3);
  EXPECT_NE(kept.err.find("--force"), std::string::npos);
  EXPECT_EQ(dir.Read("o/a.txt"), Bytes("old"));
  EXPECT_EQ(Kit({"extract", dir / "a.spis", "-d", dir / "o", "--force"}).code, 0);
  EXPECT_EQ(dir.Read("o/a.txt"), Bytes("new"));
}

// Two archives written back to back in one file are read as one listing. A name holding an ESC
// byte is shown escaped, never raw. Extracting by name matches "ONE.TXT" regardless of case and
// leaves the other entry alone. A full extraction writes one.txt but refuses the second name with
// code 1.
TEST(KitCli, BackToBackArchivesAndEscapedNames) {
  TempDir dir;
  std::vector<uint8_t> both =
      ArchiveBytes().Header("NON", 3).Add({.name = "one.txt", .data = Bytes("111")}).Bytes();
  std::vector<uint8_t> second = ArchiveBytes()
                                    .Header("NON", 3)
                                    .Add({.name = "two\x1b[31m.txt", .data = Bytes("222")})
                                    .Bytes();
  // The second archive starts right where the first one's bytes end, with nothing between them.
  both.insert(both.end(), second.begin(), second.end());
  dir.Write("both.spis", both);
  ProcessResult listed = Kit({"list", dir / "both.spis"});
  EXPECT_EQ(listed.code, 0);
  EXPECT_NE(listed.out.find("one.txt"), std::string::npos);
  // The C++ literal is the text backslash, x, 1, B: the ESC byte is shown as an upper-case hex
  // escape.
  EXPECT_NE(listed.out.find("two\\x1B[31m.txt"), std::string::npos);
  EXPECT_EQ(listed.out.find('\x1b'), std::string::npos);
  ProcessResult json = Kit({"list", "--json", dir / "both.spis"});
  EXPECT_NE(json.out.find("\"two\\u001b[31m.txt\""), std::string::npos) << json.out;
  // Only one.txt is selected, so the entry with the bad name is never reached and the run ends
  // with 0.
  EXPECT_EQ(Kit({"extract", dir / "both.spis", "-d", dir / "o", "ONE.TXT"}).code, 0);
  EXPECT_TRUE(dir.Exists("o/one.txt"));
  EXPECT_FALSE(dir.Exists("o/two\x1b[31m.txt"));
  // A control character never reaches a host file name; the message shows it escaped.
  ProcessResult refused = Kit({"extract", dir / "both.spis", "-d", dir / "o2"});
  EXPECT_EQ(refused.code, 1);
  EXPECT_TRUE(dir.Exists("o2/one.txt"));
  EXPECT_FALSE(dir.Exists("o2/two\x1b[31m.txt"));
  EXPECT_NE(refused.err.find("two\\x1B[31m.txt"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find('\x1b'), std::string::npos) << refused.err;
}

// Archives store Windows-1252 names, the host names its files in UTF-8: every command converts,
// in both directions, so no name comes out as raw bytes or doubly encoded.
TEST(KitCli, NamesAreUtf8OnTheHostAndWindows1252InTheArchive) {
  // Each name uses only characters that Windows-1252 can hold. Some are Latin-1 characters stored
  // as the byte equal to their code point (é is 0xE9). Others sit in the 0x80–0x9F range, where
  // Windows-1252 differs from Latin-1 (€ is 0x80). The '/' in the third name also makes it a path
  // with a subdirectory.
  TempDir dir;
  const std::vector<std::string> names = {"caf\u00E9.txt", "\u20ACuro.txt",
                                          "\u017Eelezo \u0160\u0152/\u2122 \u2026.txt",
                                          "\u00FF\u00A0\u00BF.txt"};
  for (const std::string& name : names) dir.Write("src/" + name, name);
  // The CJK characters appear only in the host path of the archive, which is never stored, so the
  // code page limit does not apply to them.
  const std::string archive = dir / "\u65E5\u672C/names.spis";  // a host path of any script
  std::filesystem::create_directories(dir / "\u65E5\u672C");
  ProcessResult created = Kit({"create", archive, "-C", dir / "src", "."});
  ASSERT_EQ(created.code, 0) << created.err;
  // Stored as Windows-1252 bytes: café is "caf\xE9", the euro sign 0x80.
  std::vector<uint8_t> bytes = TempDir::ReadFile(archive);
  const std::string raw(bytes.begin(), bytes.end());
  EXPECT_NE(raw.find("caf\xE9.txt"), std::string::npos);
  EXPECT_NE(raw.find("\x80uro.txt"), std::string::npos);
  // The literal is split after "\x9E" because a hex escape takes every hex digit that follows, and
  // 'e' is one. The host '/' is stored as '\\'.
  EXPECT_NE(raw.find("\x9E"
                     "elezo \x8A\x8C\\\x99 \x85.txt"),
            std::string::npos);

  ProcessResult listed = Kit({"list", archive});
  ProcessResult tested = Kit({"test", archive});
  ASSERT_EQ(listed.code, 0);
  ASSERT_EQ(tested.code, 0) << tested.err;
  const std::string out = dir / "out";
  ProcessResult extracted = Kit({"extract", archive, "-d", out});
  ASSERT_EQ(extracted.code, 0) << extracted.err;
  // name is a copy because the replace below rewrites it into the stored form with '\\', which
  // list and test print.
  for (std::string name : names) {
    auto content = TempDir::ReadFile(out + "/" + name);
    EXPECT_EQ(std::string(content.begin(), content.end()), name);
    std::replace(name.begin(), name.end(), '/', '\\');
    EXPECT_NE(listed.out.find(name), std::string::npos) << listed.out;
    EXPECT_NE(tested.out.find(name), std::string::npos) << tested.out;
  }
  // One entry by its UTF-8 name; messages show names and paths in UTF-8, never doubled.
  EXPECT_EQ(Kit({"extract", archive, "-d", dir / "one", "CAF\u00E9.TXT"}).code, 0);
  EXPECT_TRUE(dir.Exists("one/caf\u00E9.txt"));
  // The same entry into the same directory now meets an existing file, so the run ends with 3. The
  // message shows the host path in UTF-8.
  ProcessResult again = Kit({"extract", archive, "-d", dir / "one", "caf\u00E9.txt"});
  EXPECT_EQ(again.code, 3);
  EXPECT_NE(again.err.find("one/caf\u00E9.txt"), std::string::npos) << again.err;
  // A name that is not in the archive is a code 1 fault, reported behind the archive's UTF-8 path.
  ProcessResult missing = Kit({"extract", archive, "-d", dir / "one", "na\u00EFve.txt"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("\u65E5\u672C/names.spis: \"na\u00EFve.txt\" is not in the archive"),
            std::string::npos)
      << missing.err;

  // A name the code page cannot hold is refused, named, and no archive is written.
  dir.Write("cjk/\u65E5\u672C.txt", "x");
  // The CJK file name has no Windows-1252 form, so create ends with 1 and names both the file and
  // its first code point, U+65E5. No half-made cjk.spis is left behind.
  ProcessResult refused = Kit({"create", dir / "cjk.spis", "-C", dir / "cjk", "."});
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("\u65E5\u672C.txt"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("U+65E5"), std::string::npos) << refused.err;
  EXPECT_FALSE(dir.Exists("cjk.spis"));
}

// add and delete change an archive in place: kept entries keep their bytes, a failure leaves
// the archive as it was, and nothing is left beside it.
TEST(KitCli, AddAndDeleteChangeTheArchiveKeepingTheOtherEntries) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "entry text " + std::to_string(i % 91) + "\n";
  dir.Write("src/keep.txt", text);
  dir.Write("src/old.txt", "old");
  // OLD.TXT differs from old.txt only in case, so add replaces that entry (reported as "replaced
  // old.txt"), and extraction afterwards writes it as OLD.TXT.
  dir.Write("more/OLD.TXT", "new content of old");
  dir.Write("more/sub/new.txt", text.substr(0, 5000));
  const std::string archive = dir / "a.spis";
  ASSERT_EQ(Kit({"create", archive, "-m", "lh5", "-C", dir / "src", "."}).code, 0);
  const std::vector<uint8_t> before = TempDir::ReadFile(archive);

  // -v makes add print one line per entry, with "replaced" and "added" padded to the same width.
  ProcessResult added = Kit({"add", archive, "-v", "-C", dir / "more", "."});
  ASSERT_EQ(added.code, 0) << added.err;
  EXPECT_NE(added.out.find("replaced  old.txt"), std::string::npos) << added.out;
  EXPECT_NE(added.out.find("added     sub\\new.txt"), std::string::npos) << added.out;
  const std::vector<uint8_t> after = TempDir::ReadFile(archive);
  // keep.txt's entry (header, name and data) is copied as it was, right behind the header.
  const size_t keepEntry = 25 + 8 + 0;  // header of the entry, then "keep.txt"
  // Makes sure the size bytes read next lie inside the original archive.
  ASSERT_GT(before.size(), 21 + keepEntry);
  // The entry header starts right after the 21-byte archive header. Its compressed size is read
  // little-endian from the three bytes at entry offsets 12 to 14.
  const auto packed = static_cast<size_t>(before[21 + 12] | before[21 + 13] << 8 |
                                          before[21 + 14] << 16);  // its compressed size
  // Compares 33 + packed bytes from offset 21 in both files: the entry header, the name and the
  // compressed data. The first 21 bytes are left out, since the archive header changes when
  // entries are added.
  EXPECT_TRUE(
      std::equal(before.begin() + 21, before.begin() + 21 + 33 + packed, after.begin() + 21));
  ProcessResult tested = Kit({"test", archive});
  EXPECT_EQ(tested.code, 0) << tested.err;
  ASSERT_EQ(Kit({"extract", archive, "-d", dir / "out"}).code, 0);
  auto content = TempDir::ReadFile(dir / "out/OLD.TXT");  // the name it was added under
  EXPECT_EQ(std::string(content.begin(), content.end()), "new content of old");
  EXPECT_EQ(TempDir::ReadFile(dir / "out/sub/new.txt"), Bytes(text.substr(0, 5000)));

  // The names are given in another case and with '/', yet they still match the stored entries
  // "sub\\new.txt" and "old.txt".
  ProcessResult deleted = Kit({"delete", archive, "SUB/NEW.TXT", "old.txt"});
  EXPECT_EQ(deleted.code, 0) << deleted.err;
  ProcessResult names = Kit({"list", "-q", archive});
  EXPECT_EQ(names.out, "keep.txt\n");

  // A name not in the archive, or an archive that is none, changes nothing.
  const std::vector<uint8_t> kept = TempDir::ReadFile(archive);
  // keep.txt exists but zz.txt does not, so the whole delete is refused with code 1 and the
  // archive stays byte for byte as it was.
  ProcessResult missing = Kit({"delete", archive, "keep.txt", "zz.txt"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("\"zz.txt\" is not in the archive"), std::string::npos) << missing.err;
  EXPECT_EQ(Lines(missing.err), 1);
  EXPECT_EQ(TempDir::ReadFile(archive), kept);
  dir.Write("not.spis", "no archive at all, just some text");
  // A file that is no archive at all fails with 1, and add with no files to add is a usage error
  // with 2.
  EXPECT_EQ(Kit({"delete", dir / "not.spis", "x"}).code, 1);
  EXPECT_EQ(Kit({"add", archive}).code, 2);
  // The directory must hold exactly what the test made, so none of the in-place rewrites, whether
  // finished or refused, left a temporary or backup file beside the archive.
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.Path()))
    left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.spis", "more", "not.spis", "out", "src"}));
}

// 40 zero bytes after the only archive are ignored rather than read as another archive, so list
// and test both end with 0.
TEST(KitCli, DataAfterTheLastArchiveIsNotAnArchive) {
  TempDir dir;
  std::vector<uint8_t> bytes =
      ArchiveBytes().Header("NON", 3).Add({.name = "sub\\a.txt", .data = Bytes("aaa")}).Bytes();
  bytes.insert(bytes.end(), 40, 0);
  dir.Write("trailing.spis", bytes);
  for (const std::string command : {"list", "test"}) {
    ProcessResult r = Kit({command, dir / "trailing.spis"});
    EXPECT_EQ(r.code, 0) << command << r.err;
  }
  // Names may be given with either separator.
  ProcessResult extracted = Kit({"extract", dir / "trailing.spis", "-d", dir / "o", "sub/a.txt"});
  EXPECT_EQ(extracted.code, 0) << extracted.err;
  EXPECT_EQ(dir.Read("o/sub/a.txt"), Bytes("aaa"));
}

// For each sample, a.txt ends with bytes left over, and a whole 4-byte entry late.txt lies past
// the archive's total size. Extraction writes the files inside the total but never late.txt, and
// warns once. The left-over bytes are only a note shown with -v, and -q silences both. list and
// test give the same warning, test counts 2 of 2 entries, and -O streams a.txt alone.
TEST(KitCli, LeftOverDataAndEntriesBehindTheTotalExtractWithOneWarning) {
  for (const testing::TWalkSample& sample : testing::WalkSamples()) {
    TempDir dir;
    dir.Write("a.spis", sample.archive);
    // beyondAt is where late.txt starts in that sample, so each sample's message names its own
    // offset.
    const std::string warning =
        "a.spis: warning: 1 whole entry of 4 bytes (the first \"late.txt\") "
        "follows the archive's total size at offset " +
        std::to_string(sample.beyondAt);
    // The note names the host file of the entry that has data left over, with the sample's count
    // of left-over bytes.
    const std::string note = "a.spis: note: \"" + (dir / "o/a.txt") +
                             "\": " + std::to_string(sample.leftOver) + " bytes of data left over";
    ProcessResult extracted = Kit({"extract", dir / "a.spis", "-d", dir / "o"});
    EXPECT_EQ(extracted.code, 0) << sample.what << extracted.err;
    for (const auto& [name, content] : sample.files)
      EXPECT_EQ(dir.Read("o/" + name), content) << sample.what << ": " << name;
    EXPECT_FALSE(dir.Exists("o/late.txt")) << sample.what;
    EXPECT_EQ(Lines(extracted.err), 1) << sample.what << extracted.err;
    EXPECT_NE(extracted.err.find(warning), std::string::npos) << sample.what << extracted.err;
    // The bytes left over are a note for -v; -q says nothing.
    ProcessResult verbose = Kit({"extract", dir / "a.spis", "-d", dir / "o", "--force", "-v"});
    EXPECT_EQ(verbose.code, 0) << sample.what << verbose.err;
    EXPECT_EQ(Lines(verbose.err), 2) << sample.what << verbose.err;
    EXPECT_NE(verbose.err.find(note), std::string::npos) << sample.what << verbose.err;
    ProcessResult quiet = Kit({"extract", dir / "a.spis", "-d", dir / "o", "--force", "-q"});
    EXPECT_EQ(quiet.code, 0) << sample.what;
    EXPECT_EQ(quiet.err, "") << sample.what;
    for (const std::string command : {"list", "test"}) {
      ProcessResult r = Kit({command, dir / "a.spis"});
      EXPECT_EQ(r.code, 0) << sample.what << " " << command << r.err;
      EXPECT_EQ(Lines(r.err), 1) << sample.what << " " << command << r.err;
      EXPECT_NE(r.err.find(warning), std::string::npos) << sample.what << r.err;
    }
    EXPECT_NE(Kit({"test", dir / "a.spis"}).out.find("2 of 2 entries OK"), std::string::npos);
    ProcessResult toStdout = Kit({"extract", dir / "a.spis", "-O", "a.txt"});
    EXPECT_EQ(toStdout.code, 0) << sample.what << toStdout.err;
    EXPECT_EQ(Bytes(toStdout.out), sample.files.at("a.txt")) << sample.what;
  }
}

// Zeroing the archive's total makes every entry lie behind it. test then finds 0 of 0 entries OK,
// ends with 0, and prints one warning. The warning counts 3 whole entries of 0 + 4 + 6 = 10 bytes,
// starting at offset 21, right after the archive header.
TEST(KitCli, ATotalLoweredToZeroInFrontOfWholeEntriesDrawsTheWarning) {
  TempDir dir;
  dir.Write("src/empty", "");
  dir.Write("src/a.txt", "aaaa");
  dir.Write("src/b.txt", "bbbbbb");
  ASSERT_EQ(Kit({"create", dir / "a.spis", "-C", dir / "src", "."}).code, 0);
  std::vector<uint8_t> bytes = dir.Read("a.spis");
  // Bytes 8 to 11 of the archive header hold the total, as the test name and the expected warning
  // show.
  std::fill(bytes.begin() + 8, bytes.begin() + 12, 0);
  dir.Write("a.spis", bytes);
  ProcessResult tested = Kit({"test", dir / "a.spis"});
  EXPECT_EQ(tested.code, 0) << tested.err;
  EXPECT_NE(tested.out.find("0 of 0 entries OK"), std::string::npos) << tested.out;
  EXPECT_EQ(tested.err,
            "presetup-kit: " + (dir / "a.spis") +
                ": warning: 3 whole entries of 10 bytes (the first \"empty\") follow the archive's "
                "total size at offset 21: not part of the archive, unless its total is damaged\n");
  // -q drops the warning as well.
  EXPECT_EQ(Kit({"test", dir / "a.spis", "-q"}).err, "");
}

// The header's second argument is the total of the data sizes, here 4 entries of 3 bytes each. One
// entry has a wrong checksum and one an unsafe name. Extraction writes the two good entries,
// reports each bad one by name, adds a summary line, and ends with 1.
TEST(KitCli, EveryBadEntryIsReportedByNameAndTheOthersAreExtracted) {
  TempDir dir;
  dir.Write("bad.spis",
            ArchiveBytes()
                .Header("RLE", 12)
                .Add({.name = "good1.txt", .data = Bytes("111")})
                .Add({.name = "sum.txt", .data = Bytes("222"), .method = 1, .checksum = 9})
                .Add({.name = "..\\up.txt", .data = Bytes("333")})
                .Add({.name = "good2.txt", .data = Bytes("444")})
                .Bytes());
  dir.Write("o/sum.txt", "the good old file");
  ProcessResult extracted = Kit({"extract", dir / "bad.spis", "-d", dir / "o", "--force"});
  EXPECT_EQ(extracted.code, 1);
  EXPECT_EQ(dir.Read("o/good1.txt"), Bytes("111"));
  EXPECT_EQ(dir.Read("o/good2.txt"), Bytes("444"));
  // --force never replaces a good file with a bad entry.
  EXPECT_EQ(dir.Read("o/sum.txt"), Bytes("the good old file"));
  // The full file list shows that no partial sum.txt and no up.txt exist anywhere; an honored
  // "..\\" from o/ would have put up.txt in dir.
  EXPECT_EQ(dir.Files(),
            (std::vector<std::string>{"bad.spis", "o/good1.txt", "o/good2.txt", "o/sum.txt"}));
  // One line for each bad entry plus the "2 failures" summary.
  EXPECT_EQ(Lines(extracted.err), 3) << extracted.err;
  EXPECT_NE(extracted.err.find("bad.spis: sum.txt: Bad checksum"), std::string::npos);
  EXPECT_NE(extracted.err.find("bad.spis: ..\\up.txt: Unsafe path"), std::string::npos);
  EXPECT_NE(extracted.err.find("bad.spis: 2 failures"), std::string::npos);

  // test makes the same checks, names included.
  ProcessResult tested = Kit({"test", dir / "bad.spis"});
  EXPECT_EQ(tested.code, 1);
  EXPECT_NE(tested.err.find("up.txt: Unsafe path"), std::string::npos) << tested.err;
  // test counts only the two good entries as OK, out of four.
  EXPECT_NE(tested.out.find("2 of 4 entries OK"), std::string::npos) << tested.out;
}

// whole is 21 + 3 × (25 + 5 + 3) = 120 bytes. Keeping 118 leaves one of c.txt's 3 data bytes.
// a.txt's entry ends at 54, so keeping 64 stops 10 bytes into b.txt's 25-byte header.
TEST(KitCli, ATruncatedArchiveSaysSoAndKeepsTheEntriesBeforeTheCut) {
  TempDir dir;
  std::vector<uint8_t> whole = ArchiveBytes()
                                   .Header("NON", 9)
                                   .Add({.name = "a.txt", .data = Bytes("aaa")})
                                   .Add({.name = "b.txt", .data = Bytes("bbb")})
                                   .Add({.name = "c.txt", .data = Bytes("ccc")})
                                   .Bytes();
  // Cut inside b's header, and inside c's data: every command fails, naming the cut.
  for (size_t keep : {whole.size() - 2, size_t{21 + 25 + 5 + 3 + 10}}) {
    dir.Write("cut.spis", std::vector<uint8_t>(whole.begin(), whole.begin() + keep));
    for (const std::string command : {"list", "test", "extract"}) {
      std::vector<std::string> args = {command, dir / "cut.spis"};
      if (command == "extract") args.insert(args.end(), {"-d", dir / "o", "--force"});
      ProcessResult r = Kit(args);
      // Every command fails with 1, and its message names the offset where the data ends, which is
      // exactly the number of bytes kept.
      EXPECT_EQ(r.code, 1) << command << keep;
      EXPECT_NE(r.err.find("Truncated archive: the data ends at offset " + std::to_string(keep)),
                std::string::npos)
          << command << ": " << r.err;
    }
    // a.txt lies whole before both cuts, so it is extracted each time; c.txt never is.
    EXPECT_EQ(dir.Read("o/a.txt"), Bytes("aaa"));
    EXPECT_FALSE(dir.Exists("o/c.txt"));
  }
}

// Fixes how much list and test print by default, with -v, and with -q, including singular forms
// and sizes. two.spis holds 3000 data bytes, shown as 2.9 KiB (3000 / 1024 ≈ 2.93). For one.spis,
// -v shows that the archive ends at 21 + 25 + 5 + 3 = 54 and that the data starts at 51.
TEST(KitCli, ListAndTestSayMoreWithVerboseAndLessWithQuiet) {
  TempDir dir;
  dir.Write("one.spis",
            ArchiveBytes().Header("NON", 3).Add({.name = "a.txt", .data = Bytes("aaa")}).Bytes());
  std::vector<uint8_t> two = ArchiveBytes()
                                 .Header("NON", 3000)
                                 .Add({.name = "sub\\b.txt", .data = Bytes(std::string(1000, 'b'))})
                                 .Add({.name = "c.txt", .data = Bytes(std::string(2000, 'c'))})
                                 .Bytes();
  dir.Write("two.spis", two);
  std::vector<uint8_t> both = dir.Read("one.spis");
  both.insert(both.end(), two.begin(), two.end());
  dir.Write("both.spis", both);
  const struct {
    std::vector<std::string> args;
    // Each search starts where the last match began, so the lines must appear in this order. After
    // one line is missing, at is npos and every later line of that case is reported missing too.
    std::vector<std::string> lines;  // each found in stdout, in this order
    // Guards the other side, for example "entries" for a single entry, or the -v "Offset" column
    // in a plain listing.
    const char* absent;              // never in stdout
  } cases[] = {
      {{"list", dir / "one.spis"},
       {"Archive at offset 0: 1 entry, 3 bytes\n", "  a.txt\n", "\n1 entry, 3 bytes, 100%\n"},
       "entries"},
      {{"list", dir / "two.spis"},
       {"2 entries, 3000 bytes\n", "\n2 entries, 2.9 KiB, 100%\n"},
       "Offset"},
      {{"list", dir / "both.spis"}, {"\n2 archives, 3 entries, 2.9 KiB, 100%\n"}, "1 entries"},
      {{"list", "-v", dir / "one.spis"},
       {"Archive at offset 0 (id NON, ends at 54): 1 entry, 3 bytes\n", "    Offset ",
        "        51          3          3 100.0% "},
       "entries"},
      {{"list", "-q", dir / "both.spis"}, {"a.txt\nsub\\b.txt\nc.txt\n"}, "Archive"},
      {{"list", "-q", "--", dir / "one.spis"}, {"a.txt\n"}, "Archive"},
      {{"test", dir / "one.spis"}, {"OK      a.txt\n", "1 of 1 entry OK\n"}, "entries"},
      {{"test", "-v", dir / "two.spis"},
       {"OK      sub\\b.txt  (NON, 1000 -> 1000)\n", "2 of 2 entries OK\n"},
       "FAILED"},
  };
  for (const auto& c : cases) {
    ProcessResult r = Kit(c.args);
    EXPECT_EQ(r.code, 0) << c.args[1] << r.err;
    size_t at = 0;
    for (const std::string& line : c.lines) {
      at = r.out.find(line, at);
      EXPECT_NE(at, std::string::npos) << line << " in:\n" << r.out;
    }
    EXPECT_EQ(r.out.find(c.absent), std::string::npos) << r.out;
  }
  // With -q, list prints the stored names only, one per line.
  EXPECT_EQ(Kit({"list", "-q", dir / "one.spis"}).out, "a.txt\n");
  ProcessResult quiet = Kit({"test", "-q", dir / "both.spis"});
  EXPECT_EQ(quiet.code, 0);
  // With -q, a test that passes prints nothing on either stream.
  EXPECT_EQ(quiet.out + quiet.err, "");
}

// --keep-old skips existing files, writes the rest, and ends with 0, with one stderr line per kept
// file. A kept file still counts as found when named. -O streams entries to stdout and "-" reads
// the archive from stdin. A bad entry's bytes never reach stdout.
TEST(KitCli, ExtractKeepsOldFilesWritesToStdoutAndReadsStdin) {
  TempDir dir;
  const std::vector<uint8_t> archive = ArchiveBytes()
                                           .Header("NON", 9)
                                           .Add({.name = "a.txt", .data = Bytes("new")})
                                           .Add({.name = "d\\b.txt", .data = Bytes("bbb")})
                                           .Add({.name = "c.txt", .data = Bytes("ccc")})
                                           .Bytes();
  dir.Write("a.spis", archive);
  dir.Write("o/a.txt", "old");
  dir.Write("o/c.txt", "old c");
  // --keep-old: each existing file is said once, the others are written, and all is well.
  ProcessResult kept = Kit({"extract", dir / "a.spis", "-d", dir / "o", "--keep-old"});
  EXPECT_EQ(kept.code, 0) << kept.err;
  // Two lines, one each for the existing a.txt and c.txt.
  EXPECT_EQ(Lines(kept.err), 2) << kept.err;
  EXPECT_NE(kept.err.find("kept the existing file \"" + dir / "o" + "/a.txt\""), std::string::npos)
      << kept.err;
  EXPECT_EQ(dir.Read("o/a.txt"), Bytes("old"));
  EXPECT_EQ(dir.Read("o/c.txt"), Bytes("old c"));
  EXPECT_EQ(dir.Read("o/d/b.txt"), Bytes("bbb"));
  // A kept file still counts as found when named.
  ProcessResult named =
      Kit({"extract", dir / "a.spis", "-d", dir / "o", "--keep-old", "-q", "A.TXT"});
  EXPECT_EQ(named.code, 0) << named.err;
  EXPECT_EQ(named.err, "");

  // Each case gives its stdin, its expected code and its exact stdout. -O writes the selected
  // entries' data in archive order with nothing between them, so naming "d/b.txt" and "C.TXT"
  // yields "bbbccc".
  const struct {
    std::vector<std::string> args;
    std::string input;
    int code;
    std::string out;
  } cases[] = {
      {{"extract", dir / "a.spis", "-O"}, "", 0, "newbbbccc"},
      {{"extract", dir / "a.spis", "--to-stdout", "d/b.txt", "C.TXT"}, "", 0, "bbbccc"},
      {{"extract", "-", "-O", "c.txt"}, std::string(archive.begin(), archive.end()), 0, "ccc"},
      {{"extract", dir / "a.spis", "-O", "nothere.txt"}, "", 1, ""},
      {{"list", "-q", "-"},
       std::string(archive.begin(), archive.end()),
       0,
       "a.txt\nd\\b.txt\nc.txt\n"},
      {{"test", "-q", "-"}, std::string(archive.begin(), archive.end()), 0, ""},
      {{"list", "-"}, "this is no archive, only a line of text", 1, ""},
  };
  for (const auto& c : cases) {
    ProcessResult r = testing::RunProcess(PRESETUP_KIT, c.args, c.input);
    EXPECT_EQ(r.code, c.code) << c.args[1] << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[1];
    // Success leaves stderr empty and each failing case writes exactly one line.
    EXPECT_EQ(Lines(r.err), c.code == 0 ? 0 : 1) << r.err;
  }
  // Read from stdin, the stored "d\\b.txt" becomes the host path s/d/b.txt.
  ProcessResult fromStdin = testing::RunProcess(PRESETUP_KIT, {"extract", "-", "-d", dir / "s"},
                                                std::string(archive.begin(), archive.end()));
  EXPECT_EQ(fromStdin.code, 0) << fromStdin.err;
  EXPECT_EQ(dir.Read("s/d/b.txt"), Bytes("bbb"));
  // A bad entry sends nothing of itself to stdout.
  dir.Write("bad.spis",
            ArchiveBytes()
                .Header("RLE", 6)
                .Add({.name = "bad.txt", .data = Bytes("abc"), .method = 1, .checksum = 5})
                .Add({.name = "good.txt", .data = Bytes("xyz")})
                .Bytes());
  ProcessResult bad = Kit({"extract", dir / "bad.spis", "-O"});
  EXPECT_EQ(bad.code, 1);
  // The good entry behind the bad one is still streamed, while the run ends with 1.
  EXPECT_EQ(bad.out, "xyz");
  EXPECT_NE(bad.err.find("bad.txt: Bad checksum"), std::string::npos) << bad.err;
}

// Shows how create turns its arguments into stored names, and which notes it writes about what it
// leaves out. ".." and "." parts are folded away. A leading '/' is removed with a single note.
// Symbolic links are skipped unless -h is given. Empty directories cannot be stored, and -q
// silences every note.
TEST(KitCli, CreateStripsRootsFoldsNamesAndSaysWhatItLeavesOut) {
  TempDir dir;
  dir.Write("src/a/b.txt", "bbb");
  dir.Write("src/f.txt", "fff");
  std::filesystem::create_directories(dir / "src/empty");
  std::filesystem::create_directories(dir / "src/a/none");
  std::filesystem::create_symlink("f.txt", dir / "src/link");
  // The stored form of an absolute source path: no leading '/', and after the replace, '\\' as
  // separator.
  const std::string root = (dir / "src").substr(1);  // as stored: without the leading '/'
  std::string stored = root;
  std::replace(stored.begin(), stored.end(), '/', '\\');
  const struct {
    std::vector<std::string> args;
    std::string names;  // list -q of the archive made
    std::vector<std::string> notes;
  } cases[] = {
      {{"-C", dir / "src", "a/../a/b.txt", "./f.txt"}, "a\\b.txt\nf.txt\n", {}},
      // The leading '/' goes, said once however many names had it.
      {{dir / "src/a/b.txt", dir / "src/f.txt"},
       stored + "\\a\\b.txt\n" + stored + "\\f.txt\n",
       {"Removing leading '/' from member names"}},
      {{"-C", dir / "src", "."},
       "a\\b.txt\nf.txt\n",
       {"skipping the symbolic link \"" + dir / "src/link" + "\"",
        "2 empty directories not stored (the archive format keeps files only), the first \"" +
            dir / "src/a/none" + "\""}},
      {{"-C", dir / "src", "-h", "link", "empty"},
       "link\n",
       {"the empty directory \"" + dir / "src/empty" + "\" is not stored"}},
      {{"-C", dir / "src", "-q", "link", "f.txt", "empty"}, "f.txt\n", {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string archive = dir / ("c" + std::to_string(n++) + ".spis");
    std::vector<std::string> args = {"create", archive};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProcessResult r = Kit(args);
    ASSERT_EQ(r.code, 0) << r.err;
    // The number of stderr lines must equal the number of notes, so no unexpected message slips
    // through.
    EXPECT_EQ(Lines(r.err), static_cast<int>(c.notes.size())) << r.err;
    for (const std::string& note : c.notes)
      EXPECT_NE(r.err.find(note), std::string::npos) << note << " in:\n" << r.err;
    EXPECT_EQ(Kit({"list", "-q", archive}).out, c.names);
  }
  // Creating never touches the source files.
  EXPECT_EQ(dir.Read("src/f.txt"), Bytes("fff"));
  // c3 was made with -h, so its "link" entry holds f.txt's contents rather than the link itself.
  ProcessResult linked = Kit({"extract", dir / "c3.spis", "-O"});
  EXPECT_EQ(linked.out, "fff");
  // Nothing left to store, and a name that climbs out, are refused.
  EXPECT_EQ(Kit({"create", dir / "e.spis", "-C", dir / "src", "empty"}).code, 2);
  EXPECT_EQ(Kit({"create", dir / "e.spis", "-C", dir / "src", "a/../../x"}).code, 2);
  EXPECT_FALSE(dir.Exists("e.spis"));
  // "-" writes the archive to stdout, the same bytes as to a file.
  ProcessResult piped = Kit({"create", "-", "-C", dir / "src", "a/../a/b.txt", "./f.txt"});
  EXPECT_EQ(piped.code, 0) << piped.err;
  const std::vector<uint8_t> file = dir.Read("c0.spis");
  EXPECT_EQ(piped.out, std::string(file.begin(), file.end()));
}

// Every run must make the same bytes, whatever TZ says. SOURCE_DATE_EPOCH lowers newer dates to
// the epoch, so new.txt, written just now, gets 1700000000 while old.txt keeps its own date.
// --mtime accepts @SECONDS or a date read as UTC, with ' ' or 'T' before the time, so JST-9 does
// not shift it. It overrides SOURCE_DATE_EPOCH=1.
TEST(KitCli, ClampedDatesMakeTheSameArchiveInEveryTimeZone) {
  TempDir dir;
  dir.Write("src/new.txt", "made now");
  dir.Write("src/old.txt", "made in 2020");
  // 2020-09-13 12:26:40 UTC; 1700000000 is 2023-11-14 22:13:20 UTC.
  struct utimbuf old = {1600000000, 1600000000};
  ASSERT_EQ(utime((dir / "src/old.txt").c_str(), &old), 0);
  const std::string epoch = "SOURCE_DATE_EPOCH=1700000000";
  const struct {
    std::string env;
    std::vector<std::string> options;
  } runs[] = {
      {"TZ=UTC0 " + epoch, {}},
      {"TZ=EST5 " + epoch, {}},
      {"TZ=EST5", {"--mtime", "@1700000000"}},
      {"TZ=JST-9", {"--mtime", "2023-11-14 22:13:20"}},
      {"TZ=JST-9 SOURCE_DATE_EPOCH=1", {"--mtime", "2023-11-14T22:13:20"}},  // --mtime wins
  };
  std::vector<std::vector<uint8_t>> archives;
  for (const auto& run : runs) {
    const std::string archive = dir / ("r" + std::to_string(archives.size()) + ".spis");
    std::vector<std::string> args = {"create", archive, "-C", dir / "src", "."};
    args.insert(args.end(), run.options.begin(), run.options.end());
    ProcessResult r = Kit(args, run.env);
    ASSERT_EQ(r.code, 0) << run.env << r.err;
    archives.push_back(TempDir::ReadFile(archive));
    // Each archive is compared with the first, so any time zone or option that changes a byte is
    // reported with its env.
    EXPECT_EQ(archives.back(), archives.front()) << run.env;
  }
  // Listed under EST5, both dates appear just as stored in UTC, so list does not shift dates into
  // its own time zone.
  ProcessResult listed = Kit({"list", dir / "r0.spis"}, "TZ=EST5");
  EXPECT_NE(listed.out.find("2023-11-14 22:13:20"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("2020-09-13 12:26:40"), std::string::npos) << listed.out;
  // Without a clamp, dates are the local time of the machine.
  ASSERT_EQ(Kit({"create", dir / "local.spis", "-C", dir / "src", "old.txt"}, "TZ=EST5").code, 0);
  EXPECT_NE(Kit({"list", dir / "local.spis"}).out.find("2020-09-13 07:26:40"), std::string::npos);
  // A value that is not a number, or a negative one, is a usage error with 2 and a message naming
  // SOURCE_DATE_EPOCH.
  for (const std::string bad : {"SOURCE_DATE_EPOCH=soon", "SOURCE_DATE_EPOCH=-5"}) {
    ProcessResult r = Kit({"create", dir / "x.spis", "-C", dir / "src", "."}, bad);
    EXPECT_EQ(r.code, 2) << bad;
    EXPECT_NE(r.err.find("SOURCE_DATE_EPOCH must be"), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace presetup
