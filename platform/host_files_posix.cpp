/*
 * Implements the host file functions with POSIX calls; each failure returns errno as the failing
 * call left it.
 */
#include "platform/host_files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace presetup {

int HostFileInfo(const std::string& path, THostFileInfo& info) {
  struct stat st {};
  // stat follows links, so a dangling link fails here even though HostPathExists sees it.
  if (stat(path.c_str(), &st) != 0) return errno;
  info.Kind = S_ISREG(st.st_mode)   ? THostFileKind::File
              : S_ISDIR(st.st_mode) ? THostFileKind::Directory
                                    : THostFileKind::Other;
  info.Size = st.st_size;
  info.ModifiedTime = st.st_mtime;
  // Keeps the permission, set-id and sticky bits and drops the file type bits.
  info.Mode = st.st_mode & 07777;
  return 0;
}

bool HostPathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

bool HostPathIsLink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

int ListHostDirectory(const std::string& path, std::vector<std::string>& names) {
  DIR* d = opendir(path.c_str());
  if (!d) return errno;
  // Names are appended, so entries already in the vector stay in front of them.
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(d);
  return 0;
}

int ReplaceHostFile(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool RemoveHostFile(const std::string& path) {
  return unlink(path.c_str()) == 0;
}

int SetHostFileMode(const std::string& path, uint32_t mode) {
  return chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

uint32_t HostCreationMode(uint32_t mode) {
  // The mask can only be read by setting it, so it is set to 0 and put back at once; with mask
  // 022, mode 0666 gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  return mode & ~static_cast<uint32_t>(mask);
}

bool StandardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

}  // namespace presetup
