// Fault injection against the expansion of whole archives, the way presetup-kit extracts them:
// every cut of a few small archives of each method, and a seeded sweep of corrupted bytes.
//
// What must hold after every run: a run reported as a success wrote every entry, and every file
// under a real name holds exactly the bytes it was archived with. The format itself cannot
// notice a changed name, changed stored data, a changed date or attribute, or a change that keeps
// the additive checksum; the sweep counts those cases and expects their exact number, so that a
// change in what is detected shows up here.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "compress/archive_writer.h"
#include "compress/common/exceptions.h"
#include "compress/tcompress.h"
#include "samples/sample_data.h"
#include "tests/support/temp_dir.h"

namespace presetup {
namespace {

using testing::TempDir;

struct TSample {
  const char* what;
  uint8_t method;
  Longint key;
  std::map<std::string, std::vector<uint8_t>> files;  // host-relative name -> content
  std::vector<uint8_t> archive;
};

std::vector<TSample> Samples() {
  std::map<std::string, std::vector<uint8_t>> files = {
      {"readme.txt", testing::PseudoText(900, 1)},
      {"data/table.bin", testing::PseudoBinary(700, 2)},
      {"zeros.bin", std::vector<uint8_t>(400, 0)},
  };
  std::vector<TSample> samples = {{"stored", kMethodStored, 0, files, {}},
                                  {"rle", kMethodRLE, 0, files, {}},
                                  {"lzh", kMethodLZH, 0, files, {}},
                                  {"lh5", kMethodLH5, 0, files, {}},
                                  {"lzh, locked and scrambled", kMethodLZH, 1234567, files, {}}};
  for (TSample& s : samples) {
    std::vector<TArchiveInput> inputs;
    for (const auto& [name, content] : s.files) {
      TArchiveInput input;
      input.Name = name;
      std::replace(input.Name.begin(), input.Name.end(), '/', '\\');
      input.Data = content;
      input.DosDateTime = 0x5A215C00;
      inputs.push_back(input);
    }
    TArchiveOptions options;
    options.MethodIndex = s.method;
    options.Key = s.key;
    options.LockValue = s.key ? 2 : 0;
    TMemoryStream out;
    WriteArchive(out, inputs, options);
    s.archive = out.Data();
  }
  return samples;
}

// Where each byte of an archive belongs.
enum class TRegion { ArchiveHeader, EntryHeaderDate, EntryHeaderOther, Name, Data };

struct TLayout {
  std::vector<TRegion> region;
  std::vector<uint8_t> method;  // of the entry a byte belongs to
};

TLayout LayoutOf(const std::vector<uint8_t>& archive) {
  TLayout layout;
  layout.region.assign(archive.size(), TRegion::ArchiveHeader);
  layout.method.assign(archive.size(), 0);
  TBufferStream stream(archive.data(), archive.size());
  TCompress c;
  c.WalkArchive(stream, [&](const TEntryHeader& e, const std::string&, const std::string&) {
    const size_t header = static_cast<size_t>(c.ArchiveEnd);
    const size_t data = static_cast<size_t>(stream.GetPosition());
    for (size_t i = header; i < data + static_cast<size_t>(e.CompressedSize); ++i) {
      const size_t within = i - header;
      layout.method[i] = e.MethodIndex;
      if (i >= data)
        layout.region[i] = TRegion::Data;
      else if (within >= kEntryHeaderSize)
        layout.region[i] = TRegion::Name;
      else if (within >= 2 && within < 8)  // time, date and attributes
        layout.region[i] = TRegion::EntryHeaderDate;
      else
        layout.region[i] = TRegion::EntryHeaderOther;
    }
    return true;
  });
  return layout;
}

struct TRun {
  bool success = true;   // no exception and no failed entry
  int wrongFiles = 0;    // files under a real name that are not what was archived
  int strangeNames = 0;  // files whose names were never archived
  int missing = 0;       // archived files that are not there
  int temporaries = 0;   // temporary files left behind
  bool warned = false;   // whole entries behind the archive's total were reported
};

// Extracts archive bytes as the kit does (untrusted names, every failure reported and passed by)
// and compares what it left with the sample.
TRun Extract(const TSample& sample, const std::vector<uint8_t>& bytes) {
  TempDir dir;
  dir.Write("a.spis", bytes);
  TCompress c;
  c.SetTargetPath(dir / "out");
  c.MakeDirectories = true;
  c.Key = sample.key;
  TRun run;
  c.OnEntryError = [&](const std::string&, const std::exception&, bool& goOn) {
    run.success = false;
    goOn = true;
  };
  c.OnNotice = [&](const TNotice& notice) {
    if (notice.Kind == TNoticeKind::EntriesBeyondTotal) run.warned = true;
  };
  try {
    c.ExpandArchiveFile(dir / "a.spis", nullptr);
  } catch (const std::exception&) {
    run.success = false;
  }
  std::map<std::string, bool> seen;
  if (std::filesystem::exists(dir / "out")) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir / "out")) {
      if (e.is_directory()) continue;
      const std::string name = std::filesystem::relative(e.path(), dir / "out").generic_string();
      if (name.find("~ps") != std::string::npos) {
        ++run.temporaries;
        continue;
      }
      auto original = sample.files.find(name);
      if (original == sample.files.end()) {
        ++run.strangeNames;
        continue;
      }
      seen[name] = true;
      if (TempDir::ReadFile(e.path().string()) != original->second) ++run.wrongFiles;
    }
  }
  run.missing = static_cast<int>(sample.files.size() - seen.size());
  return run;
}

TEST(ArchiveFaults, EveryCutIsReportedAndLeavesOnlyWholeFiles) {
  for (const TSample& sample : Samples()) {
    // A file of no bytes carries nothing to recognise: it is an empty archive.
    for (size_t keep = 1; keep < sample.archive.size(); ++keep) {
      TRun run = Extract(sample, {sample.archive.begin(), sample.archive.begin() + keep});
      EXPECT_FALSE(run.success) << sample.what << ", cut at " << keep;
      EXPECT_EQ(run.wrongFiles + run.strangeNames + run.temporaries, 0)
          << sample.what << ", cut at " << keep;
    }
    TRun whole = Extract(sample, sample.archive);
    EXPECT_TRUE(whole.success && whole.missing == 0 && whole.wrongFiles == 0) << sample.what;
  }
}

TEST(ArchiveFaults, CorruptionPassesOnlyWhereTheFormatCannotSeeIt) {
  // Counts of corruptions that expand without complaint into something else than was archived,
  // by the reason the format cannot see them.
  std::map<std::string, int> undetected;
  int runs = 0;
  for (const TSample& sample : Samples()) {
    const TLayout layout = LayoutOf(sample.archive);
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i, ++runs) {
      std::vector<uint8_t> bytes = sample.archive;
      const size_t at = rng() % bytes.size();
      bytes[at] ^= static_cast<uint8_t>(1 + rng() % 255);
      TRun run = Extract(sample, bytes);
      const std::string where = std::string(sample.what) + ", byte " + std::to_string(at);
      EXPECT_EQ(run.temporaries, 0) << where;
      if (!run.success) {
        // A failure may keep entries that expanded well, never a damaged one.
        EXPECT_EQ(run.wrongFiles, 0) << where;
        continue;
      }
      if (run.warned && run.wrongFiles == 0 && run.strangeNames == 0) {
        // A lowered total: the entries behind it are left out, and the caller is told.
        ++undetected["entries behind a lowered total, with a warning"];
        continue;
      }
      if (run.wrongFiles == 0 && run.strangeNames == 0 && run.missing == 0) {
        // Same files: the change hit a date, an attribute, a reserved byte or the lock of an
        // archive header, none of which decide what is expanded.
        ++undetected["dates, attributes and reserved bytes"];
        continue;
      }
      switch (layout.region[at]) {
        case TRegion::Name:
          ++undetected["names"];
          break;
        case TRegion::Data:
          if (layout.method[at] == kMethodStored) {
            ++undetected["stored data"];
            break;
          }
          ++undetected["checksum collisions"];
          break;
        default:
          ADD_FAILURE() << where << ": a wrong result reported as success";
      }
    }
  }
  for (const auto& [why, count] : undetected) std::printf("  %-40s %d\n", why.c_str(), count);
  EXPECT_EQ(runs, 2000);
  // The format's limits, exactly: a change here means detection changed and wants a look.
  const std::map<std::string, int> expected = {
      {"dates, attributes and reserved bytes", 63}, {"names", 49}, {"stored data", 577}};
  EXPECT_EQ(undetected, expected);
}

// Sizes changed on purpose where the sweep rarely hits them: a total lowered in front of whole
// entries leaves them out only with a warning, and an entry's size lowered, to any value, never
// leaves a short file under its name.
TEST(ArchiveFaults, LoweredSizesLeaveEntriesOutOnlyWithAWarningAndNeverCutAFile) {
  auto put32 = [](std::vector<uint8_t>& bytes, size_t at, int64_t value) {
    for (int i = 0; i < 4; ++i)
      bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
  };
  for (const TSample& sample : Samples()) {
    std::vector<std::pair<size_t, int64_t>> sizes;  // expanded size field, value
    TBufferStream stream(sample.archive.data(), sample.archive.size());
    TCompress c;
    c.WalkArchive(stream, [&](const TEntryHeader& e, const std::string&, const std::string&) {
      sizes.emplace_back(static_cast<size_t>(c.ArchiveEnd) + 8, e.ExpandedSize);
      return true;
    });
    for (int64_t total : {int64_t{0}, sizes[0].second, sizes[0].second + sizes[1].second - 1}) {
      std::vector<uint8_t> bytes = sample.archive;
      put32(bytes, 8, total);
      const TRun run = Extract(sample, bytes);
      const std::string where = std::string(sample.what) + ", total " + std::to_string(total);
      EXPECT_TRUE(run.success && run.warned && run.missing > 0) << where;
      EXPECT_EQ(run.wrongFiles + run.strangeNames + run.temporaries, 0) << where;
    }
    for (const auto& [at, size] : sizes) {
      for (int64_t lowered : {int64_t{0}, size / 2, size - 1}) {
        std::vector<uint8_t> bytes = sample.archive;
        put32(bytes, at, lowered);
        const TRun run = Extract(sample, bytes);
        const std::string where = std::string(sample.what) + ", size at " + std::to_string(at) +
                                  " lowered to " + std::to_string(lowered);
        EXPECT_FALSE(run.success) << where;
        EXPECT_EQ(run.wrongFiles + run.strangeNames + run.temporaries, 0) << where;
      }
    }
  }
}

}  // namespace
}  // namespace presetup
