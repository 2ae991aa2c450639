#include "compress/archive_writer.h"

#include <gtest/gtest.h>

#include "compress/exceptions.h"
#include "compress/tcompress.h"
#include "tests/support/codec_harness.h"
#include "tests/support/temp_dir.h"

namespace presetup {
namespace {

using testing::Bytes;
using testing::TempDir;

TArchiveInput Input(const std::string& name, std::vector<uint8_t> data, uint16_t attr = faArchive) {
  TArchiveInput in;
  in.Name = name;
  in.Data = std::move(data);
  in.Attributes = attr;
  in.DosDateTime = 0x28C60000;
  return in;
}

struct Listed {
  std::string name;
  TEntryHeader entry;
};

std::vector<Listed> ListEntries(TMemoryStream& archive, TArchiveHeader* header = nullptr) {
  std::vector<Listed> out;
  TCompress c;
  archive.SetPosition(0);
  if (header) {
    std::string id;
    c.ReadArchiveHeader(archive, *header, id);
    archive.SetPosition(0);
  }
  c.WalkArchive(archive, [&](const TEntryHeader& e, const std::string& name, const std::string&) {
    out.push_back({name, e});
    return true;
  });
  return out;
}

TEST(WriteArchive, PutsEmptyFilesFirstAndRoundTripsThroughTheDriver) {
  std::vector<uint8_t> runs(5000, 'r');
  std::vector<TArchiveInput> inputs = {Input("a.txt", Bytes("hello")), Input("empty", {}),
                                       Input("sub\\runs.bin", runs, faArchive | faReadOnly)};
  TMemoryStream archive;
  WriteArchive(archive, inputs, {.MethodIndex = kMethodRLE});

  TArchiveHeader header;
  std::vector<Listed> listed = ListEntries(archive, &header);
  EXPECT_EQ(std::string(header.CompressID, 3), "RLE");
  EXPECT_EQ(header.TotalSize, 5005);
  EXPECT_EQ(header.Reserved, 0);
  EXPECT_EQ(header.LockValue, 0);
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].name, "empty");
  EXPECT_EQ(listed[1].name, "a.txt");
  EXPECT_EQ(listed[1].entry.MethodIndex, kMethodStored);  // RLE saves nothing on "hello"
  EXPECT_EQ(listed[2].entry.MethodIndex, kMethodRLE);
  EXPECT_LT(listed[2].entry.CompressedSize, 100);

  TempDir dir;
  dir.Write("a.spis", archive.Data());
  TCompress c;
  c.SetTargetPath(dir.Path());
  c.MakeDirectories = true;
  c.ExpandArchiveFile(dir / "a.spis", nullptr);
  EXPECT_EQ(dir.Read("a.txt"), Bytes("hello"));
  EXPECT_EQ(dir.Read("sub/runs.bin"), runs);
  EXPECT_TRUE(dir.Exists("empty"));
}

TEST(WriteArchive, LockedEntriesNeedTheirKey) {
  std::vector<uint8_t> data(3000, 'k');
  for (Longint lock : {1, 2}) {
    TMemoryStream archive;
    WriteArchive(archive, {Input("k.bin", data)},
                 {.MethodIndex = kMethodRLE, .Key = 77, .LockValue = lock});
    TArchiveHeader header;
    std::vector<Listed> listed = ListEntries(archive, &header);
    EXPECT_EQ(header.LockValue, 2);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].entry.LockValue, lock);
    EXPECT_EQ(static_cast<uint32_t>(listed[0].entry.Checksum), 3000u * 'k' + 77u);

    for (Longint key : {0, 78, 77}) {
      TCompress c;
      c.Key = key;
      TMemoryStream out;
      archive.SetPosition(kArchiveHeaderSize + kEntryHeaderSize + 5);
      const TEntryHeader& e = listed[0].entry;
      auto expand = [&] {
        c.ExpandStream(out, archive, e.CompressedSize, e.ExpandedSize, e.Checksum, e.MethodIndex,
                       "RLE", e.LockValue);
      };
      if (key == 77) {
        expand();
        EXPECT_EQ(out.Data(), data);
      } else if (key == 0 || lock == 2) {
        EXPECT_THROW(expand(), EInvalidKey) << "lock " << lock << " key " << key;
      }
    }
  }
}

TEST(WriteArchive, RefusesWhatTheFormatCannotCarry) {
  TMemoryStream archive;
  EXPECT_THROW(WriteArchive(archive, {Input("e1", {}), Input("e2", {})}, {}), Exception);
  EXPECT_THROW(WriteArchive(archive, {Input(std::string(256, 'n'), Bytes("x"))}, {}), Exception);
  EXPECT_THROW(WriteArchive(archive, {Input("a", Bytes("x"))}, {.Key = 5, .LockValue = 2}),
               Exception);  // stored entries are never locked
}

}  // namespace
}  // namespace presetup
