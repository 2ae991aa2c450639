/*
 * Drives TCompress::ExpandArchiveFile end to end on archives built byte by byte with ArchiveBytes,
 * and checks what lands on disk and which exception or notice comes back. Expansion bundles a
 * TempDir with a component whose target is <dir>/out; it writes the archive as a.spis and expands
 * it, so each case reads its results under out/. The cases cover target path handling, entry
 * selection and handler callbacks, and where the archive's total size ends the walk. They also
 * cover truncated, damaged and unsafe input, clean-up after failures, and the free-space check,
 * for which TCompressOnDisk overrides FreeBytesFor with a fixed value.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "compress/common/exceptions.h"
#include "compress/tcompress.h"
#include "platform/files.h"
#include "tests/support/archive_bytes.h"
#include "tests/support/codec_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/walk_samples.h"

namespace presetup {
namespace {

using testing::ArchiveBytes;
using testing::Bytes;
using testing::TempDir;
using Entry = ArchiveBytes::Entry;

// A component expanding into <dir>/out/ the way presetup-kit does.
struct Expansion {
  TempDir dir;
  TCompress c;
  // The out directory is made here because this helper leaves MakeDirectories unset.
  Expansion() {
    mkdir((dir / "out").c_str(), 0755);
    c.SetTargetPath(dir / "out");
  }
  void Run(const std::vector<uint8_t>& archive, TStrings* list = nullptr) {
    dir.Write("a.spis", archive);
    c.ExpandArchiveFile(dir / "a.spis", list);
  }
  std::string Out(const std::string& name) const {
    auto b = dir.Read("out/" + name);
    return std::string(b.begin(), b.end());
  }
  bool Has(const std::string& name) const { return dir.Exists("out/" + name); }
};

// Three 3-byte entries under a header total of 9, so the walk ends exactly after c.txt.
std::vector<uint8_t> ThreeFiles() {
  return ArchiveBytes()
      .Header("NON", 9)
      .Add({.name = "a.txt", .data = Bytes("aaa")})
      .Add({.name = "b.txt", .data = Bytes("bbb")})
      .Add({.name = "c.txt", .data = Bytes("ccc")})
      .Bytes();
}

TEST(SetTargetPath, AddsTheTrailingBackslashAndNeverCuts) {
  TCompress c;
  EXPECT_EQ(c.TargetPath, "");
  const struct {
    std::string in, out;
  } cases[] = {{"c:\\temp", "c:\\temp\\"},
               {"c:\\temp\\", "c:\\temp\\"},
               {"", ""},
               {std::string(255, 'x'), std::string(255, 'x') + "\\"},
               {std::string(300, 'y'), std::string(300, 'y') + "\\"}};
  // Every non-empty case ends with one backslash, an empty path stays empty, and the 255- and
  // 300-byte paths keep their full length.
  for (const auto& t : cases) {
    c.SetTargetPath(t.in);
    EXPECT_EQ(c.TargetPath, t.out);
  }
}

TEST(ExpandArchive, ATargetAndNameTooLongForAPathAreRefusedNotCut) {
  // Cut to 255 bytes, <target>/<200 a>/<b...> would have named a file beside the target.
  TempDir dir;
  const std::string sub = std::string(200, 'a');
  mkdir((dir / sub).c_str(), 0755);
  TCompress c;
  c.SetTargetPath(dir / sub);
  // The name length is chosen so that target plus name comes to 256 bytes, one more than 255.
  const std::string name = std::string(255 - c.TargetPath.size() + 1, 'b');
  dir.Write("a.spis", ArchiveBytes()
                          .Header("NON", 6)
                          .Add({.name = "ok.txt", .data = Bytes("111")})
                          .Add({.name = name, .data = Bytes("222")})
                          .Bytes());
  try {
    c.ExpandArchiveFile(dir / "a.spis", nullptr);
    ADD_FAILURE() << "no error";
  } catch (const EPathTooLong& e) {
    // The message names both the target and the entry, so the caller sees which combination was
    // too long.
    EXPECT_NE(e.Message.find(c.TargetPath), std::string::npos) << e.Message;
    EXPECT_NE(e.Message.find(name), std::string::npos) << e.Message;
  }
  // ok.txt, the entry before the long name, is already written when that name is refused.
  EXPECT_TRUE(dir.Exists(sub + "/ok.txt"));
  // Nothing beside the target or under a shortened name.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"a.spis", sub + "/ok.txt"}));
}

TEST(ExpandArchive, WritesEveryEntryWithDateAndAttributes) {
  Expansion x;
  std::vector<uint8_t> archive =
      ArchiveBytes()
          .Header("RLE", 8)
          .Add({.name = "a.txt",
                .data = Bytes({'a', 0x94, 5}),
                .method = 1,
                .expanded = 5,
                .checksum = 'a' * 5})
          .Add({.name = "ro.txt", .data = Bytes("xyz"), .attributes = faReadOnly | faArchive})
          .Bytes();
  x.c.ExceptionOnFileError = true;  // has no effect
  // The RLE entry's three code bytes expand to the five bytes its header declares, and its
  // checksum is their sum, 5 * 'a'.
  x.Run(archive);
  EXPECT_EQ(x.Out("a.txt"), "aaaaa");
  EXPECT_EQ(x.Out("ro.txt"), "xyz");
  // Both files take the entry's date and time, and ro.txt also takes its read-only attribute.
  EXPECT_EQ(FileGetDate(x.dir / "out/a.txt"), 0x28C60000);
  EXPECT_EQ(FileGetAttr(x.dir / "out/ro.txt") & faReadOnly, faReadOnly);
  // Expanding again stops at the read-only file.
  EXPECT_THROW(x.Run(archive), EFCreateError);
}

TEST(ExpandArchive, FileListSelectsIgnoringCaseAndReturnsOutputPaths) {
  Expansion x;
  // The list selects by name and is then replaced by the full output path of each file written.
  TStrings list{"B.TXT"};
  x.Run(ThreeFiles(), &list);
  EXPECT_EQ(list, TStrings{x.c.TargetPath + "b.txt"});
  EXPECT_FALSE(x.Has("a.txt"));
  EXPECT_EQ(x.Out("b.txt"), "bbb");
  EXPECT_FALSE(x.Has("c.txt"));

  Expansion y;  // a list without names selects nothing
  TStrings none;
  y.Run(ThreeFiles(), &none);
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(y.Has("a.txt"));
}

TEST(ExpandArchive, OnCheckFileCanSkipOrStop) {
  Expansion x;
  TStrings list{"a.txt", "b.txt", "c.txt"};
  // Clearing the path skips the entry and "*" stops the expansion; either way only b.txt ends up
  // in the list.
  x.c.OnCheckFile = [](std::string& path, TCProcessMode mode) {
    EXPECT_EQ(mode, TCProcessMode::pmExpand);
    if (path.ends_with("a.txt"))
      path.clear();
    else if (path.ends_with("c.txt"))
      path = "*";
  };
  x.Run(ThreeFiles(), &list);
  EXPECT_EQ(list, TStrings{x.c.TargetPath + "b.txt"});
  EXPECT_FALSE(x.Has("a.txt"));
  EXPECT_FALSE(x.Has("c.txt"));
}

TEST(ExpandArchive, TheTotalSizeDecidesWhereTheArchiveEnds) {
  Expansion x;
  // The empty file behind entries that already reach the total is not part of the archive, nor
  // is whatever follows it.
  std::vector<uint8_t> archive = ArchiveBytes()
                                     .Header("NON", 3)
                                     .Add({.name = "a.txt", .data = Bytes("aaa")})
                                     .Add({.name = "empty.txt", .data = {}})
                                     .Bytes();
  // The total, 3, is reached by a.txt alone, so ArchiveEnd stops after the archive header, one
  // entry header, the 5-byte name and 3 data bytes: 21 + 25 + 5 + 3.
  x.Run(archive);
  EXPECT_TRUE(x.Has("a.txt"));
  EXPECT_FALSE(x.Has("empty.txt"));
  EXPECT_EQ(x.c.ArchiveEnd, static_cast<int64_t>(21 + 25 + 5 + 3));

  // Whole entries behind the total are not part of the archive either, but the total may have
  // been damaged: the caller is told, once, of all of them.
  Expansion lowered;
  std::vector<TNotice> notices;
  lowered.c.OnNotice = [&](const TNotice& n) { notices.push_back(n); };
  lowered.Run(ArchiveBytes()
                  .Header("NON", 3)
                  .Add({.name = "a.txt", .data = Bytes("aaa")})
                  .Add({.name = "empty.txt", .data = {}})
                  .Add({.name = "b.txt", .data = Bytes("bbbb")})
                  .Raw(Bytes("SPIS"))
                  .Bytes());
  EXPECT_TRUE(lowered.Has("a.txt"));
  EXPECT_FALSE(lowered.Has("b.txt"));
  // One notice covers both late entries. It gives Count 2 for empty.txt and b.txt, Bytes 4 for
  // b.txt's data, the first one's name and the offset where ArchiveEnd stops; the trailing "SPIS"
  // is not counted as an entry.
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].Kind, TNoticeKind::EntriesBeyondTotal);
  EXPECT_EQ(notices[0].Offset, 21 + 25 + 5 + 3);
  EXPECT_EQ(notices[0].Count, 2);
  EXPECT_EQ(notices[0].Bytes, 4);
  EXPECT_EQ(notices[0].Name, "empty.txt");
  EXPECT_EQ(lowered.c.ArchiveEnd, 21 + 25 + 5 + 3);
}

TEST(ExpandArchive, ShortStreamsEndQuietlyAndCutOnesAreTruncated) {
  const std::vector<uint8_t> threeFiles = ThreeFiles();
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t written;
    std::string error;  // empty: no error
  } cases[] = {
      {"empty file", {}, 0, ""},
      {"20 bytes of anything", std::vector<uint8_t>(20, 0xFF), 0, ""},
      {"cut inside the archive header",
       std::vector<uint8_t>(threeFiles.begin(), threeFiles.begin() + 12), 0,
       "the data ends at offset 12, at least 9 bytes missing"},
      {"ends inside an entry header",
       ArchiveBytes()
           .Header("NON", 6)
           .Add({.name = "a.txt", .data = Bytes("aaa")})
           .Raw({1, 0})
           .Bytes(),
       1, "at least 24 bytes missing"},
      {"ends behind a whole entry while the total is not reached",
       ArchiveBytes().Header("NON", 6).Add({.name = "a.txt", .data = Bytes("aaa")}).Bytes(), 1,
       "at least 26 bytes missing"},
      {"ends inside a name",
       ArchiveBytes()
           .Header("NON", 3)
           .Add({.name = "a.t", .data = {}, .expanded = 3, .nameLength = 5})
           .Bytes(),
       0, "at least 2 bytes missing"},
      {"ends inside the last entry's data",
       std::vector<uint8_t>(threeFiles.begin(), threeFiles.end() - 2), 2,
       "the data ends at offset " + std::to_string(threeFiles.size() - 2) + ", 2 bytes missing"},
  };
  // Each case runs in a fresh Expansion. written is how many of a.txt and b.txt must exist
  // afterwards, and an empty error means no ETruncatedArchive is expected.
  for (const auto& c : cases) {
    Expansion x;
    try {
      x.Run(c.bytes);
      EXPECT_EQ(c.error, "") << c.what;
    } catch (const ETruncatedArchive& e) {
      ASSERT_NE(c.error, "") << c.what << ": " << e.Message;
      EXPECT_NE(e.Message.find(c.error), std::string::npos) << c.what << ": " << e.Message;
    }
    EXPECT_EQ(x.Has("a.txt") ? 1u : 0u, c.written > 0 ? 1u : 0u) << c.what;
    EXPECT_EQ(x.Has("b.txt") ? 1u : 0u, c.written > 1 ? 1u : 0u) << c.what;
    EXPECT_FALSE(x.Has("c.txt")) << c.what;  // a cut entry is never written
  }
}

TEST(ExpandArchive, HeaderChecks) {
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string message;
  } cases[] = {
      {"signature", ArchiveBytes().Header("NON", 0, 1, "SPIZ\x1A").Bytes(),
       "Can't recognize compressed file header"},
      {"type", ArchiveBytes().Header("NON", 0, 2).Bytes(), "Archive type must be caMulti"},
      {"unknown id", ArchiveBytes().Header("lzh", 0).Bytes(),
       "Unrecognized compression method: \"lzh\" in header"},
  };
  // Each header fault raises an Exception whose Message is compared in full.
  for (const auto& c : cases) {
    Expansion x;
    try {
      x.Run(c.bytes);
      ADD_FAILURE() << c.what;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, c.message) << c.what;
    }
  }
}

TEST(ExpandArchive, OnRecognizeAcceptsForeignIdsAndCusNeedsNoHandler) {
  Expansion x;
  std::string asked;
  // Records the id it was asked about and accepts "ZZZ" only.
  x.c.OnRecognize = [&](const std::string& id, bool& ok) {
    asked = id;
    ok = id == "ZZZ";
  };
  x.Run(ArchiveBytes().Header("ZZZ", 3).Add({.name = "a.txt", .data = Bytes("aaa")}).Bytes());
  EXPECT_EQ(asked, "ZZZ");
  asked.clear();
  x.c.OnCheckFile = [](std::string& p, TCProcessMode) { p += ".2"; };
  // "CUS" is accepted without calling OnRecognize, as the empty asked shows, and OnCheckFile
  // redirects the output to a.txt.2.
  x.Run(ArchiveBytes().Header("CUS", 3).Add({.name = "a.txt", .data = Bytes("aaa")}).Bytes());
  EXPECT_EQ(asked, "");
  EXPECT_EQ(x.Out("a.txt.2"), "aaa");
}

TEST(ExpandArchive, AFailedEntryLeavesNothingAndNeverReplacesAGoodFile) {
  const std::vector<uint8_t> badSecond = ArchiveBytes()
                                             .Header("RLE", 9)
                                             .Add({.name = "a.txt", .data = Bytes("aaa")})
                                             .Add({.name = "b.txt",
                                                   .data = Bytes("bbb"),
                                                   .method = 1,
                                                   .checksum = 1,
                                                   .attributes = faReadOnly})
                                             .Add({.name = "c.txt", .data = Bytes("ccc")})
                                             .Bytes();
  {
    Expansion x;  // a bad checksum ends the expansion; the file it was written to is gone
    x.dir.Write("out/b.txt", Bytes("the good old b"));
    // b.txt carries a checksum of 1 that its data cannot match, so the expansion throws there. The
    // pre-existing b.txt keeps its content and no other file remains, so the output written for
    // the bad entry is removed.
    EXPECT_THROW(x.Run(badSecond), EBadChecksum);
    EXPECT_EQ(x.Out("a.txt"), "aaa");
    EXPECT_EQ(x.Out("b.txt"), "the good old b");
    EXPECT_FALSE(x.Has("c.txt"));
    EXPECT_EQ(x.dir.Files(), (std::vector<std::string>{"a.spis", "out/a.txt", "out/b.txt"}));
  }
  {
    Expansion x;  // a wrong key deletes the partial file
    x.c.Key = 5;
    // Key 5 does not open the entry locked with lock 1, so EInvalidKey ends the expansion after
    // a.txt.
    EXPECT_THROW(
        x.Run(
            ArchiveBytes()
                .Header("RLE", 6)
                .Add({.name = "a.txt", .data = Bytes("aaa")})
                .Add({.name = "b.txt", .data = Bytes("bbb"), .method = 1, .checksum = 1, .lock = 1})
                .Bytes()),
        EInvalidKey);
    EXPECT_TRUE(x.Has("a.txt"));
    EXPECT_FALSE(x.Has("b.txt"));
  }
  {
    Expansion x;  // a handler that goes on: every failure is reported, the others are written
    std::vector<std::string> failed;
    // Setting goOn makes the walk continue past a failed entry; each failure reaches the handler
    // once, with the entry's name.
    x.c.OnEntryError = [&](const std::string& name, const std::exception& e, bool& goOn) {
      failed.push_back(name + ": " + e.what());
      goOn = true;
    };
    x.Run(badSecond);
    EXPECT_EQ(
        failed,
        (std::vector<std::string>{"b.txt: Bad checksum during expansion -- data may be invalid"}));
    EXPECT_EQ(x.Out("a.txt"), "aaa");
    EXPECT_EQ(x.Out("c.txt"), "ccc");
    EXPECT_FALSE(x.Has("b.txt"));
  }
}

TEST(ExpandArchive, UnsafeNamesAreRefusedBeforeAnythingIsWrittenForThem) {
  const char* names[] = {"\\abs.txt",           "/abs.txt",         "c:evil.txt", "..\\up.txt",
                         "sub\\..\\..\\up.txt", "sub/../../up.txt", "..",         "",
                         "esc\x1b[2J.txt",      "new\nline.txt",    "del\x7f.txt"};
  // The names cover absolute roots, a drive prefix, parent steps that climb out, ".." alone, an
  // empty name and control characters. Each is refused after first.txt was written, and the
  // exception carries the offending name.
  for (const char* name : names) {
    Expansion x;
    try {
      x.Run(ArchiveBytes()
                .Header("NON", 6)
                .Add({.name = "first.txt", .data = Bytes("111")})
                .Add({.name = name, .data = Bytes("bad")})
                .Bytes());
      ADD_FAILURE() << name;
    } catch (const EUnsafePath& e) {
      EXPECT_EQ(e.Name, name);
      EXPECT_NE(e.Message.find(name), std::string::npos);
    }
    EXPECT_EQ(x.Out("first.txt"), "111") << name;
    // up.txt would appear in dir if a parent step had escaped the target.
    EXPECT_FALSE(x.dir.Exists("up.txt")) << name;
  }
}

TEST(ExpandArchive, TrustedArchivesKeepTheirRootPathsInsideTheDrive) {
  // The archive is opened as C:\\a.spis and the files are looked for at drive's root, so C: paths
  // resolve into drive here.
  TempDir drive(true);
  TCompress c;
  c.TrustArchivePaths = true;
  c.SetTargetPath("c:\\temp\\");
  mkdir((drive / "temp").c_str(), 0755);
  drive.Write("a.spis", ArchiveBytes()
                            .Header("NON", 6)
                            .Add({.name = "\\root.txt", .data = Bytes("abc")})
                            .Add({.name = "..\\..\\..\\up.txt", .data = Bytes("def")})
                            .Bytes());
  c.ExpandArchiveFile("C:\\a.spis", nullptr);
  EXPECT_TRUE(drive.Exists("root.txt"));
  EXPECT_TRUE(drive.Exists("up.txt"));  // ".." stops at the drive's root
}

TEST(ExpandArchive, DoesNotFollowASymlinkOnTheWay) {
  Expansion x;
  TempDir outside;
  // out/sub is a symbolic link to a directory outside the target; creating sub\\new under it must
  // throw EUnsafePath rather than follow the link.
  ASSERT_EQ(symlink(outside.Path().c_str(), (x.dir / "out/sub").c_str()), 0);
  x.c.MakeDirectories = true;
  EXPECT_THROW(x.Run(ArchiveBytes()
                         .Header("NON", 3)
                         .Add({.name = "sub\\new\\f.txt", .data = Bytes("abc")})
                         .Bytes()),
               EUnsafePath);
  EXPECT_FALSE(outside.Exists("new"));
}

TEST(ExpandArchive, HostFormTakesTargetAndNamesAsHostPaths) {
  TempDir drive(true), dir;
  TCompress c;
  c.PathForm = TPathForm::Host;
  c.SetTargetPath(std::string(300, 'h'));
  // In host form the separator added is a slash, not a backslash.
  EXPECT_EQ(c.TargetPath, std::string(300, 'h') + "/");  // never cut
  // "C:t" is a directory name here, not drive C; the entry's backslashes separate directories.
  c.SetTargetPath(dir / "C:t");
  c.MakeDirectories = true;
  dir.Write(
      "a.spis",
      ArchiveBytes().Header("NON", 3).Add({.name = "sub\\f.txt", .data = Bytes("abc")}).Bytes());
  c.ExpandArchiveFile(dir / "a.spis", nullptr);
  EXPECT_EQ(dir.Read("C:t/sub/f.txt"), Bytes("abc"));
  // Nothing is created in drive, so "C:" was not taken as a drive.
  EXPECT_FALSE(drive.Exists("t"));
}

TEST(ExpandArchive, NameLongerThan255) {
  // Behind the archive's end it is just the end; inside it, a damaged archive.
  std::vector<uint8_t> behind = ArchiveBytes()
                                    .Header("NON", 3)
                                    .Add({.name = "a.txt", .data = Bytes("aaa")})
                                    .Add({.name = "b", .data = {}, .nameLength = 300})
                                    .Bytes();
  Expansion x;
  // The total 3 is met by a.txt, so the 300-byte name length lies past the end and ends the walk
  // quietly. With a total of 4 the same field is inside the archive and raises EDamagedArchive.
  x.Run(behind);
  EXPECT_TRUE(x.Has("a.txt"));
  std::vector<uint8_t> inside = ArchiveBytes()
                                    .Header("NON", 4)
                                    .Add({.name = "a.txt", .data = Bytes("aaa")})
                                    .Add({.name = "b", .data = Bytes("b"), .nameLength = 300})
                                    .Bytes();
  Expansion y;
  EXPECT_THROW(y.Run(inside), EDamagedArchive);
}

TEST(ExpandArchive, NegativeSizesAreADamagedArchive) {
  // Either would let the walk go backwards or declare entries without end.
  for (Longint expanded : {-1, INT32_MIN}) {
    Expansion x;
    // A declared expanded size of -1 or INT32_MIN for b.txt fails as damaged, after a.txt is
    // written and before b.txt is created.
    EXPECT_THROW(x.Run(ArchiveBytes()
                           .Header("NON", 100)
                           .Add({.name = "a.txt", .data = Bytes("aaa")})
                           .Add({.name = "b.txt", .data = Bytes("bbb"), .expanded = expanded})
                           .Bytes()),
                 EDamagedArchive);
    EXPECT_TRUE(x.Has("a.txt"));
    EXPECT_FALSE(x.Has("b.txt"));
  }
}

TEST(ExpandArchive, EntriesThatConsumeLessStillLeaveTheNextHeaderInPlace) {
  // A custom entry without handler and an unknown method take nothing and are damaged; the walk
  // still finds the next header behind their data.
  Expansion x;
  std::vector<std::string> failed;
  x.c.OnEntryError = [&](const std::string& name, const std::exception& e, bool& goOn) {
    failed.push_back(name + ": " + e.what());
    goOn = true;
  };
  // Method 3 is the custom method, with no OnExpand handler set, and method 9 is unknown. Both
  // expand to 0 of their declared 3 bytes and fail the checksum with the reason appended, and
  // b.txt behind them is still found and written.
  x.Run(ArchiveBytes()
            .Header("NON", 9)
            .Add({.name = "custom.bin", .data = Bytes("zzz"), .method = 3, .checksum = 0})
            .Add({.name = "odd.bin", .data = Bytes("yyy"), .method = 9, .checksum = 0})
            .Add({.name = "b.txt", .data = Bytes("bbb")})
            .Bytes());
  EXPECT_EQ(failed, (std::vector<std::string>{
                        "custom.bin: Bad checksum during expansion -- data may be invalid (custom "
                        "method without an OnExpand handler: expands to 0 bytes, not the 3 the "
                        "entry declares)",
                        "odd.bin: Bad checksum during expansion -- data may be invalid (unknown "
                        "method 9: expands to 0 bytes, not the 3 the entry declares)"}));
  EXPECT_FALSE(x.Has("custom.bin"));
  EXPECT_FALSE(x.Has("odd.bin"));
  EXPECT_EQ(x.Out("b.txt"), "bbb");
}

TEST(ExpandArchive, LeftOverDataAndEntriesBehindTheTotalExpandByteForByte) {
  // Each sample holds data left over inside the archive and a late.txt entry behind the total. The
  // expansion must not throw, must write every listed file and must report exactly two notices, in
  // this order.
  for (const testing::TWalkSample& sample : testing::WalkSamples()) {
    Expansion x;
    x.c.MakeDirectories = true;
    std::vector<TNotice> notices;
    x.c.OnNotice = [&](const TNotice& n) { notices.push_back(n); };
    ASSERT_NO_THROW(x.Run(sample.archive)) << sample.what;
    for (const auto& [name, content] : sample.files)
      EXPECT_EQ(x.dir.Read("out/" + name), content) << sample.what << ": " << name;
    EXPECT_FALSE(x.Has("late.txt")) << sample.what;
    ASSERT_EQ(notices.size(), 2u) << sample.what;
    EXPECT_EQ(notices[0].Kind, TNoticeKind::DataLeftOver) << sample.what;
    EXPECT_EQ(notices[0].Offset, 21 + 25 + 5) << sample.what;
    EXPECT_EQ(notices[0].Count, sample.leftOver) << sample.what;
    EXPECT_EQ(notices[1].Kind, TNoticeKind::EntriesBeyondTotal) << sample.what;
    EXPECT_EQ(notices[1].Offset, sample.beyondAt) << sample.what;
    EXPECT_EQ(notices[1].Count, 1) << sample.what;
    EXPECT_EQ(notices[1].Name, "late.txt") << sample.what;
  }
}

TEST(ExpandArchive, LeftOverDataPassesOnlyWhereTheArchiveStillAddsUp) {
  // A lowered size cuts bytes off, zero bytes unnoticed by the sum (and stored data has none); the
  // bytes left over and the total that is then never reached tell it before the file is kept.
  const std::vector<uint8_t> zeros(400, 0);
  std::vector<uint8_t> rle;
  EncodeMethod(kMethodRLE, zeros.data(), zeros.size(), rle);
  const struct {
    uint8_t method;
    std::vector<uint8_t> data;
    Longint lowered;  // where a code ends
  } cases[] = {{kMethodStored, zeros, 45}, {kMethodRLE, rle, 255}};
  // With the expanded size lowered, the bytes cut off are zeros that leave the sum unchanged, so
  // checksum 0 still passes. The entry fails because the bytes left over and the total do not add
  // up. The total of 403 is then never reached, which gives ETruncatedArchive after c.txt is
  // written.
  for (const auto& c : cases) {
    std::vector<std::string> failed;
    Expansion x;
    x.c.OnEntryError = [&](const std::string& name, const std::exception& e, bool& goOn) {
      failed.push_back(name + ": " + e.what());
      goOn = true;
    };
    EXPECT_THROW(x.Run(ArchiveBytes()
                           .Header("RLE", 403)
                           .Add({.name = "zeros.bin",
                                 .data = c.data,
                                 .method = c.method,
                                 .expanded = c.lowered,
                                 .checksum = 0})
                           .Add({.name = "c.txt", .data = Bytes("ccc")})
                           .Bytes()),
                 ETruncatedArchive);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_NE(failed[0].find("zeros.bin: Damaged archive: "), std::string::npos) << failed[0];
    EXPECT_NE(failed[0].find("do not add up"), std::string::npos) << failed[0];
    EXPECT_FALSE(x.Has("zeros.bin"));
    EXPECT_EQ(x.Out("c.txt"), "ccc");
  }
}

TEST(ExpandArchive, APathFromOnCheckFileIsHeldToTheSameLength) {
  Expansion x;
  const std::string longDir = x.dir / std::string(300, 'd');
  x.c.OnCheckFile = [&](std::string& path, TCProcessMode) {
    // a.txt is sent into a directory whose 300-byte name exceeds the path limit; b.txt goes to an
    // absolute path of ordinary length outside out.
    if (path.ends_with("a.txt")) path = longDir + "/a.txt";
    if (path.ends_with("b.txt")) path = x.dir / "moved.txt";
  };
  try {
    x.Run(ThreeFiles());
    ADD_FAILURE() << "no error";
  } catch (const EPathTooLong& e) {
    // The message quotes the directory, with a trailing slash, apart from the file name.
    EXPECT_NE(e.Message.find("\"" + longDir + "/\" and \"a.txt\""), std::string::npos) << e.Message;
  }
  Expansion y;
  y.c.OnCheckFile = [&](std::string& path, TCProcessMode) {
    if (path.ends_with("b.txt")) path = y.dir / "moved.txt";
  };
  // Without the long path, the redirected b.txt is written where the handler put it.
  y.Run(ThreeFiles());
  EXPECT_EQ(y.dir.Read("moved.txt"), Bytes("bbb"));
}

TEST(ExpandArchive, MakeDirectoriesCreatesShortRelativeParentsToo) {
  TempDir dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // Switching the working directory to dir makes the relative archive name and the entry paths
  // resolve there; the old directory is restored at the end.
  ASSERT_EQ(chdir(dir.Path().c_str()), 0);
  TCompress c;
  c.MakeDirectories = true;
  dir.Write(
      "a.spis",
      ArchiveBytes().Header("NON", 3).Add({.name = "de\\x\\f.txt", .data = Bytes("abc")}).Bytes());
  EXPECT_NO_THROW(c.ExpandArchiveFile("a.spis", nullptr));
  EXPECT_TRUE(dir.Exists("de/x/f.txt"));
  ASSERT_EQ(chdir(old), 0);
}

TEST(ExpandArchive, MissingArchiveIsAnOpenError) {
  TCompress c;
  EXPECT_THROW(c.ExpandArchiveFile("/nonexistent/a.spis", nullptr), EFOpenError);
}

// A component on a disk with as many free bytes as the test says.
class TCompressOnDisk : public TCompress {
 public:
  int64_t Free = 0;

 protected:
  // Returns the set Free for every path, so the free-space check sees a fixed number of bytes.
  int64_t FreeBytesFor(const std::string&) const override { return Free; }
};

TEST(FreeSpaceFor, FreeBytesPlusTheFileReplacedAtMost32Bits) {
  TempDir drive(true);
  drive.Write("big", std::vector<uint8_t>(1000));
  TCompressOnDisk c;
  c.Free = 5000;
  // Without CheckSpaceBeforeExpand the room is INT32_MAX whatever the disk holds.
  EXPECT_EQ(c.FreeSpaceFor("C:\\big"), INT32_MAX);  // not asked to check
  c.CheckSpaceBeforeExpand = true;
  const struct {
    int64_t free;
    std::string path;
    Longint room;
  } cases[] = {
      {5000, "C:\\other", 5000},
      {5000, "C:\\big", 6000},
      {5000, "c:\\BIG", 6000},  // found as DOS finds it
      {0, "C:\\big", 1000},
      {-1, "C:\\big", INT32_MAX},  // unknown: no limit
      {INT32_MAX - 500, "C:\\big", INT32_MAX},
      {int64_t{5} << 30, "C:\\other", INT32_MAX},
  };
  // Room is the free bytes plus the size of the file to be replaced, 5000 + 1000 = 6000 for big. A
  // Free of -1 gives INT32_MAX, and any sum above INT32_MAX is capped there.
  for (const auto& t : cases) {
    c.Free = t.free;
    EXPECT_EQ(c.FreeSpaceFor(t.path), t.room) << t.free << " " << t.path;
  }
}

TEST(FreeSpaceFor, ExpansionRefusesAnEntryTheDiskCannotHold) {
  TempDir drive(true);
  TCompressOnDisk c;
  c.CheckSpaceBeforeExpand = true;
  c.Free = 5;
  c.SetTargetPath("C:\\");
  drive.Write(
      "a.spis",
      ArchiveBytes().Header("NON", 6).Add({.name = "f.txt", .data = Bytes("abcdef")}).Bytes());
  // Five free bytes cannot hold the six bytes of f.txt, so nothing is written.
  EXPECT_THROW(c.ExpandArchiveFile("C:\\a.spis", nullptr), EInsufficientDiskSpace);
  EXPECT_FALSE(drive.Exists("f.txt"));
  // The file it replaces gives its room back.
  drive.Write("f.txt", "x");
  // The one-byte f.txt raises the room to 5 + 1 = 6, enough for the entry, which replaces it.
  EXPECT_NO_THROW(c.ExpandArchiveFile("C:\\a.spis", nullptr));
  EXPECT_EQ(drive.Read("f.txt"), Bytes("abcdef"));
}

TEST(FreeSpaceFor, AsksTheDiskTheFileLandsOn) {
  TempDir drive(true);
  TCompress c;
  c.CheckSpaceBeforeExpand = true;
  // The plain component asks the real disk: an unknown drive letter gives no limit, and in host
  // form a host path gets a positive answer.
  EXPECT_EQ(c.FreeSpaceFor("Q:\\x"), INT32_MAX);  // no such drive: no limit
  EXPECT_GT(c.FreeSpaceFor("C:\\other"), 0);
  c.PathForm = TPathForm::Host;
  EXPECT_GT(c.FreeSpaceFor(drive / "other"), 0);
}

}  // namespace
}  // namespace presetup
