#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exceptions.h"
#include "platform/replacement_file.h"
#include "platform/stream.h"
#include "tests/support/temp_dir.h"

namespace presetup {
namespace {

using testing::TempDir;

TEST(Files, ReadOnlyAttributeStopsCreateAndDeleteEvenForRoot) {
  TempDir drive(true);
  drive.Write("f.txt", "data");
  ASSERT_EQ(FileSetAttr("C:\\f.txt", faReadOnly | faArchive), 0);
  EXPECT_EQ(FileGetAttr("C:\\f.txt"), faReadOnly | faArchive);
  EXPECT_THROW(TFileStream("C:\\f.txt", TFileMode::fmCreate), EFCreateError);
  EXPECT_FALSE(DeleteFile("C:\\f.txt"));
  EXPECT_EQ(drive.Read("f.txt").size(), 4u);

  ASSERT_EQ(FileSetAttr("C:\\f.txt", faArchive), 0);
  EXPECT_NO_THROW(TFileStream("C:\\f.txt", TFileMode::fmCreate));
  EXPECT_TRUE(DeleteFile("C:\\f.txt"));
  EXPECT_FALSE(FileExists("C:\\f.txt"));
}

TEST(Files, ExclusiveReadShutsOutASecondOpener) {
  TempDir dir;
  dir.Write("a", "x");
  TFileStream first(dir / "a", TFileMode::fmOpenReadExclusive);
  EXPECT_THROW(TFileStream(dir / "a", TFileMode::fmOpenReadExclusive), EFOpenError);
  EXPECT_THROW(TFileStream(dir / "missing", TFileMode::fmOpenRead), EFOpenError);
}

TEST(Files, CreateDoesNotFollowALinkAtTheTarget) {
  TempDir dir;
  dir.Write("victim", "keep");
  ASSERT_EQ(symlink((dir / "victim").c_str(), (dir / "link").c_str()), 0);
  EXPECT_THROW(TFileStream(dir / "link", TFileMode::fmCreate), EFCreateError);
  EXPECT_EQ(dir.Read("victim").size(), 4u);
}

// A host path is taken as it stands: a backslash and a colon are part of the name, and the
// temporary file lies beside it in the same directory, gone when the write is not committed.
TEST(Files, ReplacementFileTakesHostPathsAsTheyStand) {
  TempDir dir;
  const std::string name = dir / "C:a\\b.txt";
  auto text = [&] {
    const std::vector<uint8_t> bytes = dir.Read("C:a\\b.txt");
    return std::string(bytes.begin(), bytes.end());
  };
  {
    TReplacementFile file(name, TPathForm::Host);
    file.Stream().WriteBuffer("new", 3);
    EXPECT_EQ(std::filesystem::path(file.TemporaryName()).parent_path(),
              std::filesystem::path(name).parent_path());
    file.Commit();
  }
  EXPECT_EQ(text(), "new");
  {
    TReplacementFile file(name, TPathForm::Host);
    file.Stream().WriteBuffer("lost", 4);
  }
  EXPECT_EQ(text(), "new");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                          std::filesystem::directory_iterator{}),
            1);
}

TEST(Files, DosDateTimeRoundTrips) {
  TempDir dir;
  TFileStream f(dir / "d", TFileMode::fmCreate);
  const int32_t stamp = static_cast<int32_t>(0x28C60000u | (13u << 11) | (45u << 5) | 10u);
  ASSERT_EQ(FileSetDate(f, stamp), 0);  // 2000-06-06 13:45:20
  EXPECT_EQ(FileGetDate(dir / "d"), stamp);
}

TEST(Files, FindFirstMatchesDosWildcardsAndDirectories) {
  TempDir dir;
  dir.Write("sub/a.TXT", "1");
  TSearchRec rec;
  EXPECT_EQ(FindFirst(dir / "sub/*.txt", 0, rec), 0);
  EXPECT_EQ(rec.Name, "a.TXT");
  EXPECT_NE(FindFirst(dir / "sub/*.bmp", 0, rec), 0);
  EXPECT_NE(FindFirst(dir / "sub", 0, rec), 0);  // directories only with faDirectory
  EXPECT_EQ(FindFirst(dir / "sub", faDirectory, rec), 0);
  EXPECT_EQ(rec.Attr, faDirectory);
}

// On a drive the program's names are Windows-1252 and the host's UTF-8: a program that opens
// C:\temp\caf\xE9.txt finds the host's café.txt, and a search shows it back in the program's
// form. A host name the code page cannot hold is no name the program could use.
TEST(Files, DriveNamesAreWindows1252OnTheProgramSideAndUtf8OnTheHost) {
  TempDir drive(true);
  drive.Write("temp/caf\u00E9.txt", "cafe");
  drive.Write("temp/\u20ACuro.txt", "euro");
  drive.Write("temp/\u65E5\u672C.txt", "cjk");
  EXPECT_TRUE(FileExists("C:\\temp\\caf\xE9.txt"));
  EXPECT_TRUE(FileExists("C:\\TEMP\\\x80URO.TXT"));  // DOS case rules on the program's form
  {
    TFileStream created("C:\\temp\\\x9Eluty k\x9A\xF2.txt", TFileMode::fmCreate);
    created.WriteBuffer("x", 1);
  }
  EXPECT_EQ(drive.Read("temp/\u017Eluty k\u0161\u00F2.txt"), std::vector<uint8_t>{'x'});

  TSearchRec rec;
  ASSERT_EQ(FindFirst("C:\\temp\\caf*.txt", 0, rec), 0);
  EXPECT_EQ(rec.Name, "caf\xE9.txt");
  ASSERT_EQ(FindFirst("C:\\temp\\\x80*", 0, rec), 0);
  EXPECT_EQ(rec.Name, "\x80uro.txt");
  EXPECT_NE(FindFirst("C:\\temp\\\xE6*", 0, rec), 0);  // the CJK name is never shown mangled
}

TEST(Streams, CompleteReadsWritesAndCopiesRaiseOnShortData) {
  TMemoryStream source(std::vector<uint8_t>{1, 2, 3});
  TMemoryStream dest;
  uint8_t buf[4];
  EXPECT_THROW(source.ReadBuffer(buf, 4), EReadError);
  source.SetPosition(0);
  EXPECT_THROW(dest.CopyFrom(source, 4), EReadError);
  source.SetPosition(0);
  dest.CopyFrom(source, 3);
  EXPECT_EQ(dest.Data(), (std::vector<uint8_t>{1, 2, 3}));
  TBufferStream readOnly(buf, 0);
  EXPECT_THROW(readOnly.WriteBuffer(buf, 1), EWriteError);
}

TEST(Streams, CopiesBetweenFilesStartAtBothPositionsAndRaiseOnShortData) {
  TempDir dir;
  dir.Write("src", "0123456789");
  {
    TFileStream source(dir / "src", TFileMode::fmOpenRead);
    TFileStream dest(dir / "dst", TFileMode::fmCreate);
    dest.WriteBuffer("ab", 2);
    source.SetPosition(3);
    dest.CopyFrom(source, 4);
    EXPECT_EQ(source.GetPosition(), 7);
    EXPECT_EQ(dest.GetPosition(), 6);
    EXPECT_THROW(dest.CopyFrom(source, 4), EReadError);  // three bytes are left
    // A memory stream has no file behind it: the copy goes through memory.
    TMemoryStream memory(std::vector<uint8_t>{'x', 'y'});
    dest.SetPosition(6);
    dest.CopyFrom(memory, 2);
  }
  EXPECT_EQ(dir.Read("dst"), (std::vector<uint8_t>{'a', 'b', '3', '4', '5', '6', 'x', 'y', '9'}));
}

}  // namespace
}  // namespace presetup
