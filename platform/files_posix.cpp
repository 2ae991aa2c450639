/*
 * Implements the file services on POSIX hosts by mapping each name to a host path, through
 * HostPathOf or MapPath, and calling the matching system call. DOS rules are imitated on top of
 * that. Read-only regular files are neither deleted nor replaced, and attributes come from the
 * mode's write bits. FindFirst matches DOS wildcards without regard to ASCII case and takes the
 * first match in name order.
 */
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>
#include <vector>

#include "platform/dos_path.h"
#include "platform/stream.h"
#include "platform/strings.h"

namespace presetup {
namespace {

// DOS wildcard match: * matches any run, ? any one character; "*.*" matches every name.
bool WildMatch(const char* pattern, const char* name) {
  // Recursive: * tries every suffix of name, the empty one last, so "*.TXT" against "a.txt" fails
  // at "a.txt" and succeeds at ".txt". Here "*.*" needs a dot; FindFirst rewrites it.
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*') {
    for (const char* n = name;; ++n) {
      if (WildMatch(pattern + 1, n)) return true;
      if (*n == '\0') return false;
    }
  }
  if (*name == '\0') return false;
  if (*pattern != '?' && UpperAscii(*pattern) != UpperAscii(*name)) return false;
  return WildMatch(pattern + 1, name + 1);
}

}  // namespace

bool CreateDir(const std::string& path, TPathForm form) {
  std::string host;
  // The 0777 mode is reduced by the process umask.
  return HostPathOf(path, form, host) && mkdir(host.c_str(), 0777) == 0;
}

bool DeleteFile(const std::string& path, TPathForm form) {
  std::string host;
  struct stat st {};
  // lstat means a symbolic link is removed itself, never its target; directories are refused.
  if (!HostPathOf(path, form, host) || lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
    return false;
  if (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode)) return false;
  return unlink(host.c_str()) == 0;
}

int RenameFile(const std::string& from, const std::string& to, TPathForm form) {
  std::string hostFrom, hostTo;
  // A name that cannot be mapped is reported as ENOENT.
  if (!HostPathOf(from, form, hostFrom) || !HostPathOf(to, form, hostTo)) return ENOENT;
  struct stat st {};
  // A symbolic link at the new name is neither a directory nor a regular file here, so rename
  // replaces the link itself.
  if (lstat(hostTo.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode)) return EACCES;
  }
  return rename(hostFrom.c_str(), hostTo.c_str()) == 0 ? 0 : errno;
}

bool FileExists(const std::string& path, TPathForm form) {
  std::string host;
  struct stat st {};
  // stat follows links, so a link to a regular file counts as an existing file.
  return HostPathOf(path, form, host) && stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ChDir(const std::string& path, TPathForm form) {
  std::string host;
  return HostPathOf(path, form, host) && chdir(host.c_str()) == 0;
}

std::string GetCurrentDir() {
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string();
}

int64_t DiskFree(uint8_t drive) {
  if (drive > 26) return -1;
  // Drive 3 gives 'A' + 2, which is 'C'; drive 0 asks CurrentDrive.
  char letter = drive == 0 ? CurrentDrive() : static_cast<char>('A' + drive - 1);
  std::string root;
  if (!DriveRoot(letter, root)) return -1;
  struct statvfs vfs {};
  if (statvfs(root.c_str(), &vfs) != 0) return -1;
  // f_bavail counts the blocks open to unprivileged users, each f_frsize bytes.
  return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

int64_t FreeBytesAt(const std::string& path, TPathForm form) {
  std::string host;
  if (!HostPathOf(path, form, host)) return -1;
  // "/data/new/file" is tried, then "/data/new", then "/data"; a slash at 0 leaves "/", and a
  // relative name without a slash becomes "", checked as ".".
  for (;;) {  // the name shrinks on every turn, down to "" or "/"
    struct statvfs vfs {};
    if (statvfs(host.empty() ? "." : host.c_str(), &vfs) == 0)
      return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
    if (host.empty() || host == "/") return -1;
    size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) {
      host.clear();
    } else {
      host.resize(slash == 0 ? 1 : slash);
    }
  }
}

int FileSetDate(TFileStream& file, int32_t dosDateTime) {
  timespec times[2];
  // Access and modification times get the same whole-second value.
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(DosDateTimeToUnix(dosDateTime));
  times[0].tv_nsec = times[1].tv_nsec = 0;
  return futimens(static_cast<int>(file.Handle()), times) == 0 ? 0 : errno;
}

int32_t FileGetDate(const std::string& path) {
  std::string host;
  struct stat st {};
  // Always read as a program path; 0 when it cannot be mapped or found.
  if (!MapPath(path, host) || stat(host.c_str(), &st) != 0) return 0;
  return UnixToDosDateTime(st.st_mtime);
}

int FileSetAttr(const std::string& path, uint16_t attributes, TPathForm form) {
  std::string host;
  struct stat st {};
  if (!HostPathOf(path, form, host)) return ENOENT;
  if (lstat(host.c_str(), &st) != 0) return errno;
  // Anything but a file or directory, a link included, is refused before chmod could follow it.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return EPERM;
  mode_t mode = st.st_mode & 07777;
  // Read-only clears all three write bits, while clearing it adds only the owner's: 0664 becomes
  // 0444, then 0644.
  mode = (attributes & faReadOnly) ? (mode & ~mode_t{0222}) : (mode | 0200);
  return chmod(host.c_str(), mode) == 0 ? 0 : errno;
}

int FileGetAttr(const std::string& path, TPathForm form) {
  std::string host;
  struct stat st {};
  if (!HostPathOf(path, form, host) || stat(host.c_str(), &st) != 0) return -1;
  if (S_ISDIR(st.st_mode)) return faDirectory;
  return IsReadOnlyMode(st.st_mode) ? (faReadOnly | faArchive) : faArchive;
}

int FindFirst(const std::string& pattern, uint16_t attr, TSearchRec& found) {
  // "C:\tmp\*.TXT" splits into the directory "C:\tmp\" (separator kept) and the mask "*.TXT";
  // "C:*.txt" into "C:" and "*.txt".
  size_t cut = pattern.find_last_of("\\/:");
  std::string dir = cut == std::string::npos ? std::string() : pattern.substr(0, cut + 1);
  std::string mask = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
  if (mask.empty()) return ENOENT;
  std::string hostDir;
  if (!MapPath(dir.empty() ? std::string(".") : dir, hostDir)) return ENOENT;
  if (mask == "*.*") mask = "*";
  // On a drive, names are the program's (Windows-1252); a host name that it cannot hold is no
  // name the program could use, so it is not found.
  const bool onDrive = IsDrivePath(pattern);
  auto programName = [onDrive](const std::string& hostName, std::string& name) {
    if (!onDrive) {
      name = hostName;
      return true;
    }
    return ProgramNameOf(hostName, name);
  };
  std::vector<std::pair<std::string, std::string>> names;  // the program's name, the host's
  if (mask.find_first_of("*?") == std::string::npos) {
    // A plain name: look it up directly, ignoring case like DOS.
    std::string host;
    if (!MapPath(pattern, host)) return ENOENT;
    size_t slash = host.find_last_of('/');
    std::string hostName = slash == std::string::npos ? host : host.substr(slash + 1);
    std::string name;
    // A host name the program cannot spell is shown as the mask the caller gave.
    if (!programName(hostName, name)) name = mask;
    names.emplace_back(name, hostName);
  } else {
    DIR* d = opendir(hostDir.c_str());
    if (!d) return errno;
    while (dirent* e = readdir(d)) {
      std::string hostName = e->d_name;
      std::string name;
      // "." can match, but ".." is always skipped.
      if (hostName != ".." && programName(hostName, name) && WildMatch(mask.c_str(), name.c_str()))
        names.emplace_back(name, hostName);
    }
    closedir(d);
    // Sorted in byte order of the program's name, then of the host's.
    std::sort(names.begin(), names.end());
  }
  for (const auto& [shownName, hostName] : names) {
    // A root directory would otherwise give "//name".
    std::string host = (hostDir == "/" ? "" : hostDir) + "/" + hostName;
    struct stat st {};
    // An entry that vanished since the listing, or a link to nothing, is skipped for the next
    // name.
    if (stat(host.c_str(), &st) != 0) continue;
    bool isDir = S_ISDIR(st.st_mode);
    if (isDir && !(attr & faDirectory)) continue;
    found.Name = shownName;
    found.Attr =
        isDir ? faDirectory : (IsReadOnlyMode(st.st_mode) ? faReadOnly | faArchive : faArchive);
    found.Size = st.st_size;
    return 0;
  }
  return ENOENT;
}

}  // namespace presetup
