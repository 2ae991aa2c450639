// Interoperability with other LHA tools: archives they wrote expand through our decoder, and our
// encoder's streams, wrapped as .lzh, extract with them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "compress/lh5/lh5_encoder.h"
#include "samples/lha_container.h"
#include "tests/support/codec_harness.h"

namespace presetup {
namespace {

namespace fs = std::filesystem;
using testing::LhaCrc16;
using testing::ReadLhaMembers;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; true when it exits 0.
bool RunShell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// The expanded bytes of a member, checked against the size and CRC its header stores.
void ExpectMemberExpands(const testing::TLhaMember& m, const std::string& where) {
  ASSERT_EQ(m.method, "-lh5-") << where;
  std::vector<uint8_t> out;
  // Strict: another archiver's stream ends exactly where its member does.
  ASSERT_NO_THROW(out = testing::RunMethod(4, m.data, static_cast<Longint>(m.originalSize), nullptr,
                                           0, false, {}, true))
      << where;
  EXPECT_EQ(out.size(), m.originalSize) << where;
  EXPECT_EQ(LhaCrc16(out), m.crc) << where;
}

// Fixtures written by the Debian lh5 archiver (level-2 headers).
TEST(LH5Interop, ExpandsArchivesWrittenByAnotherArchiver) {
  const fs::path dir = fs::path(PRESETUP_TEST_DATA) / "lh5";
  int members = 0;
  for (const char* name : {"text.lzh", "binary.lzh", "runs.lzh", "mixed.lzh"}) {
    const auto archive = ReadFile(dir / name);
    ASSERT_FALSE(archive.empty()) << name;
    for (const auto& m : ReadLhaMembers(archive)) {
      ExpectMemberExpands(m, std::string(name) + ":" + m.name);
      ++members;
    }
  }
  EXPECT_GE(members, 4);
}

struct TTempDir {
  TTempDir() {
    std::string pattern = (fs::temp_directory_path() / "lh5-interop-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
  }
  ~TTempDir() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

std::vector<std::pair<std::string, std::vector<uint8_t>>> Samples() {
  std::mt19937 rng(21);
  std::vector<uint8_t> text;
  const std::string words[] = {"installer ", "payload ", "archive ", "setup\n", "the ", "temp "};
  while (text.size() < 150000)
    for (char c : words[rng() % 6]) text.push_back(static_cast<uint8_t>(c));
  std::vector<uint8_t> binary(120000);
  for (size_t i = 0; i < binary.size(); ++i)
    binary[i] = static_cast<uint8_t>(i % 977 < 300 ? rng() % 4 : (i * 7) >> 3);
  // Leading spaces would match the initial window of a decoder that starts with spaces; ours
  // must not depend on it.
  std::vector<uint8_t> spaces(5000, ' ');
  spaces.insert(spaces.end(), text.begin(), text.begin() + 20000);
  // Random bytes, then text: blocks of bytes as they stand, and a coded one after them.
  std::vector<uint8_t> noise(140000);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  noise.insert(noise.end(), text.begin(), text.begin() + 30000);
  return {{"text.txt", text},
          {"noise.bin", noise},
          {"binary.bin", binary},
          {"spaces.txt", spaces},
          {"zeros.bin", std::vector<uint8_t>(100000, 0)},
          {"tiny.txt", {'a', 'b', 'c'}}};
}

TEST(LH5Interop, OurStreamsExtractWithLhasaAndBsdtar) {
  const bool lhasa = HaveTool("lhasa");
  const bool bsdtar = HaveTool("bsdtar");
  if (!lhasa && !bsdtar) GTEST_SKIP() << "neither lhasa nor bsdtar is installed";
  TTempDir tmp;
  for (const auto& [name, original] : Samples()) {
    std::vector<uint8_t> raw;
    EncodeLH5(original.data(), original.size(), raw);
    const fs::path archive = tmp.path / (name + ".lzh");
    WriteFile(archive, testing::WrapLh5(raw, original, name));
    const fs::path out = tmp.path / "out";
    if (lhasa) {
      ASSERT_TRUE(RunShell("lhasa pq '" + archive.string() + "' > '" + out.string() + "'")) << name;
      EXPECT_EQ(ReadFile(out), original) << "lhasa: " << name;
    }
    if (bsdtar) {
      ASSERT_TRUE(RunShell("bsdtar -xOf '" + archive.string() + "' > '" + out.string() + "'"))
          << name;
      EXPECT_EQ(ReadFile(out), original) << "bsdtar: " << name;
    }
  }
}

TEST(LH5Interop, ArchivesWrittenByJlhaNowExpand) {
  if (!HaveTool("jlha")) GTEST_SKIP() << "jlha is not installed";
  TTempDir tmp;
  std::string names;
  for (const auto& [name, original] : Samples()) {
    WriteFile(tmp.path / name, original);
    names += " " + name;
  }
  ASSERT_TRUE(
      RunShell("cd '" + tmp.path.string() + "' && jlha co5q a.lzh" + names + " >/dev/null"));
  const auto members = ReadLhaMembers(ReadFile(tmp.path / "a.lzh"));
  int expanded = 0;
  for (const auto& m : members) {
    if (m.method != "-lh5-") continue;  // tiny files may be stored
    ExpectMemberExpands(m, m.name);
    EXPECT_EQ(testing::RunMethod(4, m.data, static_cast<Longint>(m.originalSize)),
              ReadFile(tmp.path / m.name))
        << m.name;
    ++expanded;
  }
  EXPECT_GE(expanded, 4);
}

}  // namespace
}  // namespace presetup
