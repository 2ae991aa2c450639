/*
 * Maps the program's DOS paths onto host paths on POSIX. DriveRoot finds a drive's root from its
 * PRESETUP_DRIVE_ setting or the private default of drive C, creating and checking that default.
 * MapPath splits a drive path, resolves "." and ".." inside the root, then walks down one name at
 * a time, matching each through LookUpName and refusing any symbolic link. MappedDrives and
 * CurrentDrive build on DriveRoot to find which root holds the working directory.
 */
#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/codepage.h"
#include "platform/host_files.h"
#include "platform/strings.h"

namespace presetup {
namespace {

// Stores the reason only when the caller asked for one; returns false so that callers can return
// its result directly.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// mkdir -p with mode 0700 for every directory it creates.
bool MakePrivateDirs(const std::string& path) {
  std::string partial;
  size_t i = 0;
  // Each prefix up to a slash is created in turn and an existing one (EEXIST) is accepted: "/a/b"
  // gives "", "/a" and "/a/b", the empty one skipped.
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    i = slash + 1;
  }
  return true;
}

std::string DefaultDriveCRoot() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string base;
  // Only an absolute XDG_CACHE_HOME counts; a relative or empty one falls back to HOME.
  if (cache && *cache == '/') {
    base = cache;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/nonexistent") + "/.cache";
  }
  return base + "/presetup/drive_c";
}

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::string cur;
  // Both slashes separate and empty components vanish: "\a//b\" gives a and b.
  for (char c : path) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// Finds the one entry of dir whose name equals name ignoring ASCII case; name itself when it
// exists as given or when there is no single match.
std::string LookUpName(const std::string& dir, const std::string& name) {
  struct stat st {};
  std::string exact = dir + "/" + name;
  // An exact match wins without reading the directory.
  if (lstat(exact.c_str(), &st) == 0) return name;
  DIR* d = opendir(dir.c_str());
  if (!d) return name;
  std::string found;
  int matches = 0;
  while (dirent* e = readdir(d)) {
    std::string entry = e->d_name;
    if (SameTextAscii(entry, name)) {
      found = entry;
      ++matches;
    }
  }
  closedir(d);
  // No match or several leave the name as given, so an ambiguous name is never guessed.
  return matches == 1 ? found : name;
}

}  // namespace

std::string HostNameOf(const std::string& programName) {
  return Cp1252ToUtf8(programName);
}

bool ProgramNameOf(const std::string& hostName, std::string& programName, std::string* badChar) {
  return Utf8ToCp1252(hostName, programName, badChar);
}

bool DriveRoot(char letter, std::string& root, std::string* error) {
  char drive = UpperAscii(letter);
  if (drive < 'A' || drive > 'Z') return Fail(error, "invalid drive");
  std::string setting = std::string("PRESETUP_DRIVE_") + drive;
  const char* configured = std::getenv(setting.c_str());
  std::string dir;
  bool isDefault = false;
  // A setting, even for C, replaces the default and skips the ownership checks below.
  if (configured && *configured) {
    dir = configured;
  } else if (drive == 'C') {
    dir = DefaultDriveCRoot();
    isDefault = true;
  } else {
    return Fail(error, std::string("drive ") + drive + ": is not mapped; set " + setting);
  }
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    if (!MakePrivateDirs(dir) || lstat(dir.c_str(), &st) != 0)
      return Fail(error, "cannot create the root of drive " + std::string(1, drive) + ": " + dir);
  }
  if (isDefault) {
    // The program later runs what it expanded here: the root must be the user's alone.
    if (S_ISLNK(st.st_mode)) return Fail(error, "the root of drive C is a symbolic link: " + dir);
    if (!S_ISDIR(st.st_mode)) return Fail(error, "the root of drive C is not a directory: " + dir);
    if (st.st_uid != geteuid())
      return Fail(error, "the root of drive C belongs to another user: " + dir);
    // Group and other permission bits on the default root are dropped back to 0700.
    if ((st.st_mode & 077) != 0) chmod(dir.c_str(), 0700);
  }
  char resolved[PATH_MAX];
  // realpath resolves a configured root that is itself a link and stat confirms a directory;
  // CurrentDrive compares against this canonical form.
  if (!realpath(dir.c_str(), resolved) || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode))
    return Fail(error,
                "the root of drive " + std::string(1, drive) + " is not a directory: " + dir);
  root = resolved;
  return true;
}

std::vector<TMappedDrive> MappedDrives() {
  std::vector<TMappedDrive> drives;
  for (char drive = 'A'; drive <= 'Z'; ++drive) {
    std::string setting = std::string("PRESETUP_DRIVE_") + drive;
    // C is always tried, other letters only when their setting exists; a drive whose root fails is
    // left out.
    if (drive != 'C' && !std::getenv(setting.c_str())) continue;
    std::string root;
    if (DriveRoot(drive, root)) drives.push_back({drive, root});
  }
  return drives;
}

char CurrentDrive() {
  char cwd[PATH_MAX];
  if (!getcwd(cwd, sizeof cwd)) return 'C';
  std::string here = cwd;
  for (const auto& [drive, root] : MappedDrives()) {
    // The prefix must end at a path boundary: root /srv/d matches /srv/d/x but not /srv/dx.
    if (here == root || (here.size() > root.size() && here.compare(0, root.size(), root) == 0 &&
                         (root == "/" || here[root.size()] == '/')))
      return drive;
  }
  return 'C';
}

bool MapPath(const std::string& programPath, std::string& hostPath, std::string* error) {
  if (programPath.find('\0') != std::string::npos) return Fail(error, "invalid name");
  if (!IsDrivePath(programPath)) {
    hostPath = programPath;
    for (char& c : hostPath)
      if (c == '\\') c = '/';
    if (hostPath.empty()) return Fail(error, "empty name");
    return true;
  }
  char drive;
  std::string rest;
  // "X:rest" takes its letter; a leading backslash takes the current drive and keeps the whole
  // path as rest.
  if (programPath.size() >= 2 && programPath[1] == ':') {
    drive = UpperAscii(programPath[0]);
    rest = programPath.substr(2);
  } else {
    drive = CurrentDrive();
    rest = programPath;
  }
  std::string root;
  if (!DriveRoot(drive, root, error)) return false;
  // Resolve "." and ".." first, as DOS does: ".." at the root stays at the root.
  std::vector<std::string> parts;
  // C:\a\..\..\b leaves parts [b], so the result stays under the root.
  for (const std::string& part : SplitComponents(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string path = root;
  for (const std::string& part : parts) {
    std::string name = LookUpName(path, HostNameOf(part));
    std::string next = (path == "/" ? "" : path) + "/" + name;
    // Checked at each step, so a link anywhere on the way, the last name included, is refused.
    if (HostPathIsLink(next))
      return Fail(error, "symbolic link inside drive " + std::string(1, drive) + ": " + next);
    path = next;
  }
  hostPath = path;
  return true;
}

}  // namespace presetup
