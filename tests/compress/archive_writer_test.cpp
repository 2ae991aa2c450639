/*
 * Checks WriteArchive against the reading side. Each archive it writes is listed with
 * TCompress::WalkArchive and expanded by the same component, so header fields, entry order, the
 * method chosen per entry, locking and checksums are compared with what the reader accepts. Inputs
 * come either from memory through Input or from files through FileInput. The chunked,
 * single-threaded file path must give byte for byte the archive of the threaded in-memory path.
 * Each test builds its own TMemoryStream and, where files are needed, its own TempDir, so no state
 * is shared between tests.
 */
#include "compress/archive_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "compress/common/exceptions.h"
#include "compress/methods.h"
#include "compress/tcompress.h"
#include "samples/sample_data.h"
#include "tests/support/codec_harness.h"
#include "tests/support/temp_dir.h"

namespace presetup {
namespace {

using testing::Bytes;
using testing::TempDir;

// Uses a fixed DosDateTime so that archives written from the same data compare equal byte for
// byte; attr defaults to faArchive.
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

// Lists entries by walking from position 0. When header is given, the archive header is read first
// and the stream rewound, because WalkArchive then reads the same stream again. The callback
// returns true to keep walking.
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
  // The total is the sum of the expanded sizes: 5 for "hello", 0 for the empty file and 5000 runs,
  // so 5005.
  EXPECT_EQ(header.TotalSize, 5005);
  EXPECT_EQ(header.Reserved, 0);
  EXPECT_EQ(header.LockValue, 0);
  ASSERT_EQ(listed.size(), 3u);
  // The empty input is listed first although it was given second.
  EXPECT_EQ(listed[0].name, "empty");
  EXPECT_EQ(listed[1].name, "a.txt");
  EXPECT_EQ(listed[1].entry.MethodIndex, kMethodStored);  // RLE saves nothing on "hello"
  EXPECT_EQ(listed[2].entry.MethodIndex, kMethodRLE);
  EXPECT_LT(listed[2].entry.CompressedSize, 100);

  TempDir dir;
  dir.Write("a.spis", archive.Data());
  TCompress c;
  c.SetTargetPath(dir.Path());
  // Lets the backslash in "sub\\runs.bin" create the sub directory on expansion.
  c.MakeDirectories = true;
  c.ExpandArchiveFile(dir / "a.spis", nullptr);
  EXPECT_EQ(dir.Read("a.txt"), Bytes("hello"));
  EXPECT_EQ(dir.Read("sub/runs.bin"), runs);
  EXPECT_TRUE(dir.Exists("empty"));
}

TEST(WriteArchive, LockedEntriesNeedTheirKey) {
  std::vector<uint8_t> data(3000, 'k');
  // Both lock values set the archive header's LockValue to 2 while each entry keeps its own, and
  // the checksum adds the key to the byte sum: 3000 * 'k' + 77.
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

    // Key 0 always fails and the right key 77 always expands. The wrong key 78 fails only under
    // lock 2; under lock 1 its output is not checked.
    for (Longint key : {0, 78, 77}) {
      TCompress c;
      c.Key = key;
      TMemoryStream out;
      // Skips the archive header, the entry header and the 5-byte name "k.bin" to reach the
      // entry's data.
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
  // Each call expects a refusal: two empty inputs, a name of 256 bytes, and a locked archive whose
  // only entry, "x", cannot shrink and so would be stored.
  EXPECT_THROW(WriteArchive(archive, {Input("e1", {}), Input("e2", {})}, {}), Exception);
  EXPECT_THROW(WriteArchive(archive, {Input(std::string(256, 'n'), Bytes("x"))}, {}), Exception);
  EXPECT_THROW(WriteArchive(archive, {Input("a", Bytes("x"))}, {.Key = 5, .LockValue = 2}),
               Exception);  // stored entries are never locked
}

TArchiveInput FileInput(const TempDir& dir, const std::string& name) {
  TArchiveInput in;
  in.Name = name;
  in.SourcePath = dir / name;
  in.DosDateTime = 0x28C60000;
  return in;
}

TEST(WriteArchive, FilesReadInChunksGiveTheArchiveOfTheirWholeData) {
  // Text over many chunks; noise that no method shrinks (stored unless locked) and that spans
  // several hand-ons of code; an empty and a tiny file.
  std::vector<uint8_t> text = testing::PseudoText(200000, 1);
  const std::vector<uint8_t> more = testing::PseudoBinary(100000, 2);
  text.insert(text.end(), more.begin(), more.end());
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"text.txt", text},
      {"noise.bin", testing::Random(150000, 3)},
      {"empty", {}},
      {"tiny", Bytes("hello")}};
  TempDir dir;
  std::vector<TArchiveInput> fromFiles, inMemory;
  for (const auto& [name, data] : files) {
    dir.Write(name, data);
    fromFiles.push_back(FileInput(dir, name));
    inMemory.push_back(Input(name, data));
  }
  for (uint8_t method : {kMethodStored, kMethodRLE, kMethodLZH, kMethodLH5}) {
    // Each file's code from the encoder given the whole of it at once.
    std::vector<std::vector<uint8_t>> codes(files.size());
    // The reference codes come from encoding each whole file in one call; stored needs none, since
    // its entry holds the input itself.
    if (method != kMethodStored)
      for (size_t i = 0; i < files.size(); ++i)
        EncodeMethod(method, files[i].second.data(), files[i].second.size(), codes[i]);
    for (Longint key : {0, 91}) {
      // Stored archives are never locked, as the refusal test shows, so that pair is skipped.
      if (key != 0 && method == kMethodStored) continue;
      const std::string label = MethodLabel(method) + (key ? " locked" : "");
      TArchiveOptions options{.MethodIndex = method, .Key = key, .LockValue = key ? 2 : 0};
      options.Threads = 2;
      TMemoryStream whole;
      WriteArchive(whole, inMemory, options);
      // ChunkBytes 4099 is not a power of two, so chunk edges fall at odd places in the data. One
      // thread here against two for the whole run also checks that threading leaves the bytes
      // unchanged.
      options.ChunkBytes = 4099;
      options.Threads = 1;
      TMemoryStream chunked;
      WriteArchive(chunked, fromFiles, options);
      ASSERT_EQ(chunked.Data(), whole.Data()) << label;

      // Each open entry holds the whole input's code, or the input itself when that code is no
      // smaller.
      for (const Listed& l : ListEntries(chunked)) {
        const auto file = std::find_if(files.begin(), files.end(),
                                       [&](const auto& f) { return f.first == l.name; });
        const std::vector<uint8_t>& data = file->second;
        const std::vector<uint8_t>& code = codes[static_cast<size_t>(file - files.begin())];
        // An entry falls back to stored when the method is stored or when the whole-input code is
        // at least as long as the data.
        const bool storedInstead = method == kMethodStored || code.size() >= data.size();
        if (key == 0) {
          EXPECT_EQ(l.entry.MethodIndex, storedInstead ? kMethodStored : method)
              << label << " " << l.name;
          EXPECT_EQ(static_cast<size_t>(l.entry.CompressedSize),
                    storedInstead ? data.size() : code.size())
              << label << " " << l.name;
        } else {
          // Locked entries keep the chosen method and its code even where storing would be
          // smaller.
          EXPECT_EQ(l.entry.MethodIndex, method) << label << " " << l.name;
          EXPECT_EQ(static_cast<size_t>(l.entry.CompressedSize), code.size())
              << label << " " << l.name;
        }
      }

      TempDir out;
      out.Write("a.spis", chunked.Data());
      TCompress c;
      c.Key = key;
      c.SetTargetPath(out.Path());
      // Expanding with the same key must give back every file, the empty one included.
      c.ExpandArchiveFile(out / "a.spis", nullptr);
      for (const auto& [name, data] : files)
        EXPECT_EQ(out.Read(name), data) << label << " " << name;
    }
  }
}

// Shrinking and growing the second file both end the write with an exception that names it, under
// each of the three methods with chunked reading.
TEST(WriteArchive, AFileThatChangesWhileTheArchiveIsWrittenIsNamed) {
  // The first entry's progress call changes the second file after its size was taken.
  for (uint8_t method : {kMethodStored, kMethodLZH, kMethodLH5}) {
    for (int change : {-1000, +1000}) {
      TempDir dir;
      dir.Write("first", Bytes("one"));
      dir.Write("second", testing::PseudoText(20000, 4));
      TMemoryStream archive;
      try {
        WriteArchive(archive, {FileInput(dir, "first"), FileInput(dir, "second")},
                     {.MethodIndex = method, .ChunkBytes = 4096},
                     [&](const TArchiveInput& in, const auto&) {
                       if (in.Name == "first")
                         std::filesystem::resize_file(dir / "second", 20000 + change);
                     });
        // Reached only if WriteArchive returned normally, which counts as a failure.
        ADD_FAILURE() << "no failure for method " << int{method} << ", change " << change;
      } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "\"second\": the file changed while it was read");
      }
    }
  }
}

}  // namespace
}  // namespace presetup
