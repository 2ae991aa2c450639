/*
 * Checks how DOS paths become host paths and where that mapping refuses. A TempDir made with true
 * acts as the root of drive C here. DriveRoot supplies a drive's root, MapPath resolves a DOS path
 * below a root, and FindLinkBelow names the first symbolic link between a base and a path. Some
 * tests change environment variables or the current directory and set them back at their end.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace presetup {
namespace {

using testing::TempDir;

// Records a failed mapping with its error text but still returns host, so the caller's comparison
// fails as well instead of the test stopping.
std::string Mapped(const std::string& path) {
  std::string host, error;
  EXPECT_TRUE(MapPath(path, host, &error)) << path << ": " << error;
  return host;
}

TEST(MapPath, DrivePathsStayInsideTheirRoot) {
  TempDir drive(true);
  // Canonical form, because the expected host paths are compared as plain strings.
  std::string root = std::filesystem::canonical(drive.Path()).string();
  std::filesystem::create_directories(drive / "Temp/Sub");
  // Only Temp/Sub exists, so "temp" and "sub" take the host's spelling, while names with no match
  // keep the spelling given. "C:\temp\..\x\.\y" enters Temp, goes back to the root, skips "." and
  // ends at root/x/y.
  const struct {
    const char* dos;
    std::string host;
  } cases[] = {
      {"C:\\temp\\vek.dat", root + "/Temp/vek.dat"},  // a unique case-insensitive match
      {"c:\\TEMP\\sub\\", root + "/Temp/Sub"},           {"C:", root},
      {"C:\\..\\..\\etc\\passwd", root + "/etc/passwd"},  // ".." at the root stays there
      {"C:\\temp\\..\\x\\.\\y", root + "/x/y"},          {"C:/temp/a", root + "/Temp/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Mapped(c.dos), c.host) << c.dos;
}

// Without a drive letter a path stays relative or absolute, with its backslashes turned into
// slashes.
TEST(MapPath, HostPathsKeepTheirMeaning) {
  EXPECT_EQ(Mapped("out\\sub\\f.txt"), "out/sub/f.txt");
  EXPECT_EQ(Mapped("/tmp/x"), "/tmp/x");
}

TEST(MapPath, LeadingBackslashIsTheRootOfTheCurrentDrive) {
  TempDir drive(true);
  std::string root = std::filesystem::canonical(drive.Path()).string();
  EXPECT_EQ(Mapped("\\a\\b"), root + "/a/b");
}

TEST(MapPath, RefusesUnmappedDrivesAndLinksInsideADrive) {
  TempDir drive(true);
  std::string host, error;
  // With its variable gone, drive Q is unmapped, and the error names that variable.
  unsetenv("PRESETUP_DRIVE_Q");
  EXPECT_FALSE(MapPath("Q:\\x", host, &error));
  EXPECT_NE(error.find("PRESETUP_DRIVE_Q"), std::string::npos);

  TempDir outside;
  // The link leads out of the drive, and the path through it is refused although "file" does not
  // exist.
  ASSERT_EQ(symlink(outside.Path().c_str(), (drive / "link").c_str()), 0);
  EXPECT_FALSE(MapPath("C:\\link\\file", host, &error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos);
}

TEST(DriveRoot, DefaultRootIsPrivateAndRefusedWhenUnsafe) {
  TempDir cache;
  const char* oldEnv = getenv("PRESETUP_DRIVE_C");
  std::string saved = oldEnv ? oldEnv : "";
  // With no PRESETUP_DRIVE_C, the root of C is created under XDG_CACHE_HOME as presetup/drive_c
  // with owner-only permissions.
  unsetenv("PRESETUP_DRIVE_C");
  setenv("XDG_CACHE_HOME", cache.Path().c_str(), 1);

  std::string root, error;
  ASSERT_TRUE(DriveRoot('c', root, &error)) << error;
  struct stat st {};
  ASSERT_EQ(stat((cache / "presetup/drive_c").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A symbolic link planted where the root should be is refused.
  std::filesystem::remove_all(cache / "presetup/drive_c");
  TempDir elsewhere;
  ASSERT_EQ(symlink(elsewhere.Path().c_str(), (cache / "presetup/drive_c").c_str()), 0);
  EXPECT_FALSE(DriveRoot('C', root, &error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos);

  unsetenv("XDG_CACHE_HOME");
  if (oldEnv) setenv("PRESETUP_DRIVE_C", saved.c_str(), 1);
}

TEST(FindLinkBelow, NamesTheFirstLinkFromTheBaseDown) {
  TempDir dir;
  TempDir outside;
  std::filesystem::create_directories(dir / "base/real/deeper");
  ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "base/real/link").c_str()), 0);
  ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "linkbase").c_str()), 0);
  const std::string base = dir / "base";
  // A path's names need not exist, a trailing slash on the base changes nothing, and the base
  // itself counts. "basex" is no child of "base": whole names are compared, not string prefixes.
  const struct {
    std::string base, path, link;
  } cases[] = {
      {base, base + "/real/deeper/f", ""},
      {base + "/", base + "/real/link/new/f", base + "/real/link"},
      {base, base + "/real/link", base + "/real/link"},          // the final name too
      {dir / "linkbase", dir / "linkbase/f", dir / "linkbase"},  // the base itself
      {base, dir / "linkbase/f", ""},                            // not below the base
      {base, base + "x/f", ""},                                  // a longer sibling name
  };
  for (const auto& t : cases) EXPECT_EQ(FindLinkBelow(t.base, t.path), t.link) << t.path;
}

TEST(FindLinkBelow, RelativeNamesLieBelowTheCurrentDirectoryAndABackslashIsPartOfAName) {
  TempDir dir;
  TempDir outside;
  ASSERT_EQ(symlink(outside.Path().c_str(), (dir / "link").c_str()), 0);
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());
  // An empty base stands for the current directory.
  EXPECT_EQ(FindLinkBelow("", "link/new/f"), "link");
  EXPECT_EQ(FindLinkBelow("", "real/f"), "");
  EXPECT_EQ(FindLinkBelow(dir.Path(), dir / "link\\f"), "");  // one name on a POSIX host
  std::filesystem::current_path(before);
}

}  // namespace
}  // namespace presetup
