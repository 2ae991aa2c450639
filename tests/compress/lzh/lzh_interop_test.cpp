// Our LZH streams, wrapped as the -lh1- member of an .lzh archive, extract with lhasa: the model,
// its rebuild, the position code and the initial spaces agree with that format.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "compress/lzh/lzh.h"
#include "samples/lha_container.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;

// Builds size bytes from a seeded mt19937, so each seed always gives the same sample. Once more
// than 5000 bytes exist, about one phrase in three copies length bytes from a point 1 to 5000
// bytes back. Otherwise it writes fresh letters from the first alphabet letters after 'a'.
std::vector<uint8_t> Sample(size_t size, uint32_t seed, unsigned alphabet) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < size) {
    // Short phrases from a small alphabet, repeated at varying distances.
    const size_t length = 1 + rng() % 12;
    if (out.size() > 5000 && rng() % 3 == 0) {
      const size_t from = out.size() - 1 - rng() % 5000;
      for (size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
    } else {
      for (size_t i = 0; i < length; ++i)
        out.push_back(static_cast<uint8_t>('a' + rng() % alphabet));
    }
  }
  // The last phrase can overshoot by up to 11 bytes; this trims it to exactly size.
  out.resize(size);
  return out;
}

TEST(LZHInterop, OurStreamsExtractWithLhasa) {
  // Skips rather than fails on hosts where lhasa is not on the PATH.
  if (std::system("command -v lhasa >/dev/null 2>&1") != 0) GTEST_SKIP() << "lhasa is missing";
  std::string pattern = (fs::temp_directory_path() / "lzh-interop-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern then names the created directory.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;

  std::vector<uint8_t> leadingSpaces(3000, ' ');
  std::vector<uint8_t> text = Sample(20000, 3, 20);
  leadingSpaces.insert(leadingSpaces.end(), text.begin(), text.end());
  std::vector<uint8_t> allBytes;
  // Byte i is 131*j + k mod 256 for i = 256k + j; 131 is odd, so each block of 256 holds every
  // value once, shifted by k.
  for (int i = 0; i < 4096; ++i) allBytes.push_back(static_cast<uint8_t>(i * 131 + i / 256));
  const std::pair<const char*, std::vector<uint8_t>> samples[] = {
      {"tiny", {'x'}},
      {"leading spaces", leadingSpaces},
      {"all bytes", allBytes},
      {"zeros", std::vector<uint8_t>(70000, 0)},
      // Well over 32455 symbols: several rebuilds of the model.
      {"long", Sample(600000, 4, 60)},
  };
  for (const auto& [name, data] : samples) {
    // Each sample is encoded twice: with the default search and with one whose Lazy field is
    // false.
    for (const TLZHMatchSearch& search : {TLZHMatchSearch{}, TLZHMatchSearch{false, 0}}) {
      std::vector<uint8_t> raw;
      EncodeLZH(data.data(), data.size(), raw, search);
      const std::vector<uint8_t> archive = testing::WrapLha("-lh1-", raw, data, "member.bin");
      // Both paths are reused and overwritten for every sample and search.
      const fs::path archivePath = dir / "sample.lzh";
      const fs::path outPath = dir / "out";
      // The temporary stream is closed at the end of this statement, so the archive is complete
      // before lhasa reads it.
      std::ofstream(archivePath, std::ios::binary)
          .write(reinterpret_cast<const char*>(archive.data()),
                 static_cast<std::streamsize>(archive.size()));
      const std::string quoted = "'" + archivePath.string() + "'";
      // tq checks the member's CRC; EXPECT rather than ASSERT, so the extracted bytes are still
      // compared after a failure.
      EXPECT_EQ(std::system(("lhasa tq " + quoted).c_str()), 0) << name << ": CRC";
      ASSERT_EQ(std::system(("lhasa pq " + quoted + " > '" + outPath.string() + "'").c_str()), 0)
          << name;
      std::ifstream in(outPath, std::ios::binary);
      std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
      EXPECT_TRUE(out == data) << name << ", lazy " << search.Lazy;
    }
  }
  // Only reached when no ASSERT above has returned early.
  fs::remove_all(dir);
}

}  // namespace
}  // namespace presetup
