/*
 * Builds archives in memory with WriteArchive, changes them with UpdateArchive, and reads the
 * result back through TCompress's header read and entry walk. The tests check the names, headers
 * and packed bytes of the resulting entries. One test expands the changed archive into files, and
 * another checks that updates that would lose or invent entries are refused.
 */
#include "compress/archive_update.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "compress/common/exceptions.h"
#include "compress/tcompress.h"
#include "platform/exceptions.h"
#include "tests/support/codec_harness.h"
#include "tests/support/temp_dir.h"

namespace presetup {
namespace {

using testing::Bytes;
using testing::TempDir;

// The default date equals the one decoded in the archive-format test, so entries added without a
// date get a known value.
TArchiveInput Input(const std::string& name, std::vector<uint8_t> data, Longint date = 0x28C60000) {
  TArchiveInput in;
  in.Name = name;
  in.Data = std::move(data);
  in.DosDateTime = date;
  return in;
}

struct Entry {
  std::string name;
  TEntryHeader header;
  std::vector<uint8_t> packed;
};

// Returns the archive header and, for each entry, its name, header and packed bytes. The packed
// bytes are read from the stream inside the walk's callback, right where the walk calls back.
std::vector<Entry> Entries(TMemoryStream& archive, TArchiveHeader& header) {
  std::vector<Entry> out;
  TCompress c;
  std::string id;
  archive.SetPosition(0);
  c.ReadArchiveHeader(archive, header, id);
  // Reading the header moves the stream, so it is rewound before the walk starts again from the
  // beginning.
  archive.SetPosition(0);
  c.WalkArchive(archive, [&](const TEntryHeader& e, const std::string& name, const std::string&) {
    std::vector<uint8_t> packed(static_cast<size_t>(e.CompressedSize));
    archive.ReadBuffer(packed.data(), e.CompressedSize);
    out.push_back({name, e, packed});
    return true;
  });
  return out;
}

// A single memory stream serves both as the scratch argument and as what the factory returns.
TUpdateResult Update(TStream& in, TStream& out, const TArchiveUpdate& update) {
  TMemoryStream scratch;
  return UpdateArchive(in, out, update, scratch, [&]() -> TStream& { return scratch; });
}

std::vector<std::string> Names(const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  for (const Entry& e : entries) names.push_back(e.name);
  return names;
}

std::vector<uint8_t> Text(int lines, const std::string& word) {
  std::string s;
  // Line numbers repeat every 17 lines, so the text is repetitive and compresses well.
  for (int i = 0; i < lines; ++i) s += word + " line " + std::to_string(i % 17) + "\n";
  return Bytes(s);
}

// Kept entries are copied byte for byte (data, date, checksum, lock); added ones take the
// archive's own method; the header's total follows; empty files stay first; the result expands.
TEST(UpdateArchive, AddsReplacesAndRemovesKeepingTheOthersAsTheyAre) {
  TMemoryStream original;
  WriteArchive(original,
               {Input("a.txt", Text(300, "alpha")), Input("b.txt", Text(200, "beta")),
                Input("sub\\c.txt", Text(100, "gamma"))},
               {.MethodIndex = kMethodLH5, .Key = 9, .LockValue = 2});
  TArchiveHeader before;
  std::vector<Entry> old = Entries(original, before);

  TArchiveUpdate update;
  // "B.TXT" matches the existing "b.txt" regardless of case. It is reported under the old name as
  // replaced, but the entry takes the new name and date, and "SUB\\C.TXT" likewise removes and
  // reports "sub\\c.txt".
  update.Add = {Input("B.TXT", Text(50, "new beta"), 0x29000000), Input("d.txt", Text(80, "delta")),
                Input("empty", {})};
  update.Remove = {"SUB\\C.TXT"};
  TMemoryStream changed;
  TUpdateResult result = Update(original, changed, update);
  EXPECT_EQ(result.Added, (std::vector<std::string>{"d.txt", "empty"}));
  EXPECT_EQ(result.Replaced, (std::vector<std::string>{"b.txt"}));
  EXPECT_EQ(result.Removed, (std::vector<std::string>{"sub\\c.txt"}));

  TArchiveHeader after;
  std::vector<Entry> now = Entries(changed, after);
  // The empty file comes first. The replaced entry keeps the old one's place, and new files follow
  // the kept ones.
  EXPECT_EQ(Names(now), (std::vector<std::string>{"empty", "a.txt", "B.TXT", "d.txt"}));
  EXPECT_EQ(std::string(after.CompressID, 3), "LH5");
  EXPECT_EQ(after.LockValue, before.LockValue);
  // a.txt untouched: the same header bytes and the same compressed data.
  EXPECT_EQ(now[1].packed, old[0].packed);
  EXPECT_EQ(now[1].header.Checksum, old[0].header.Checksum);
  EXPECT_EQ(now[1].header.LockValue, 2);
  // The added entries were compressed with the archive's method, open (no key was given).
  EXPECT_EQ(now[2].header.MethodIndex, kMethodLH5);
  EXPECT_EQ(now[2].header.LockValue, 0);
  EXPECT_EQ(now[2].header.DateTime(), 0x29000000);
  // TotalSize sums the expanded sizes of all entries. The empty file adds 0, so the total is
  // alpha's 300 lines plus new beta's 50 plus delta's 80.
  EXPECT_EQ(after.TotalSize,
            static_cast<Longint>(Text(300, "alpha").size() + Text(50, "new beta").size() +
                                 Text(80, "delta").size()));

  TempDir dir;
  dir.Write("x.spis", changed.Data());
  TCompress c;
  // The original entries were written with key 9, so expansion needs it. The added entries are
  // open and expand with it too.
  c.Key = 9;
  c.SetTargetPath(dir.Path() + "/out");
  c.MakeDirectories = true;
  c.ExpandArchiveFile(dir / "x.spis", nullptr);
  EXPECT_EQ(dir.Read("out/a.txt"), Text(300, "alpha"));
  EXPECT_EQ(dir.Read("out/B.TXT"), Text(50, "new beta"));
  EXPECT_EQ(dir.Read("out/d.txt"), Text(80, "delta"));
  EXPECT_TRUE(dir.Exists("out/empty"));
  // The removed entry was the only one under sub, so even with MakeDirectories set that directory
  // is never made.
  EXPECT_FALSE(dir.Exists("out/sub"));
}

TEST(UpdateArchive, RefusesWhatWouldLoseOrInventEntries) {
  TMemoryStream original;
  WriteArchive(original, {Input("a.txt", Text(10, "a")), Input("e", {})},
               {.MethodIndex = kMethodLZH});
  // Each case must throw an Exception whose text contains the expected phrase. An update that
  // returns instead is recorded as a failure.
  auto removing = [](std::vector<std::string> names) {
    TArchiveUpdate u;
    u.Remove = std::move(names);
    return u;
  };
  TArchiveUpdate twice;
  twice.Add = {Input("n", Bytes("1")), Input("N", Bytes("2"))};
  const struct {
    const char* what;
    TArchiveUpdate update;
    const char* message;
  } cases[] = {
      {"missing name", removing({"zzz"}), "\"zzz\" is not in the archive"},
      {"only empty left", removing({"a.txt"}), "only empty files"},
      {"twice", twice, "named twice"},
  };
  for (const auto& c : cases) {
    TMemoryStream out;
    try {
      Update(original, out, c.update);
      ADD_FAILURE() << c.what;
    } catch (const Exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
  // Two archives back to back (a data blob) are not one archive to change.
  TMemoryStream two(original.Data());
  two.Data().insert(two.Data().end(), original.Data().begin(), original.Data().end());
  TMemoryStream out;
  EXPECT_THROW(Update(two, out, removing({"a.txt"})), Exception);
  // A damaged archive is not rewritten.
  TMemoryStream cut(std::vector<uint8_t>(original.Data().begin(), original.Data().end() - 3));
  EXPECT_THROW(Update(cut, out, removing({"e"})), Exception);
}

}  // namespace
}  // namespace presetup
