/*
 * Implements the private directory and held files with POSIX calls. Program paths go through
 * MapPath, which refuses a symbolic link on the way; each open then uses O_NOFOLLOW and judges the
 * result by fstat on the open descriptor, so the checks apply to the object that stays held.
 */
#include "platform/private_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_path.h"

namespace presetup {

bool ProcessIsElevated() {
  return geteuid() == 0;
}

std::vector<uint8_t> PrivateSecurityDescriptor(bool /*forDirectory*/) {
  return {};  // the permission bits do the work here
}

TPrivateDirectory::~TPrivateDirectory() {
  Close();
}

void TPrivateDirectory::Close() {
  if (handle_ != -1) close(static_cast<int>(handle_));
  handle_ = -1;
}

TPrivateDirectory::TResult TPrivateDirectory::Open(const std::string& programPath,
                                                   std::string& reason) {
  // Reopening first drops a held directory and the old flags, so a failed Open leaves Held false.
  Close();
  created_ = false;
  othersMayWrite_ = false;
  std::string host;
  std::string error;
  if (!MapPath(programPath, host, &error)) {
    reason = programPath + ": " + error;
    // The mapping refuses a symbolic link on the way.
    return error.find("symbolic link") != std::string::npos ? TResult::IsLink : TResult::Unusable;
  }
  // Others may read and run, as on Windows; the mask cannot add a write bit to 0755.
  if (mkdir(host.c_str(), 0755) == 0) {
    created_ = true;
  } else if (errno != EEXIST) {
    reason = "cannot create " + programPath + " (" + std::strerror(errno) + ")";
    return TResult::Unusable;
  }
  // O_NOFOLLOW makes a link put at the name after mkdir fail instead of being followed.
  const int fd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    reason = programPath + " (" + std::strerror(err) + ")";
    struct stat st {};
    // When the error is not ELOOP, lstat still tells whether the name is a link.
    if (err == ELOOP || (lstat(host.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
      return TResult::IsLink;
    return TResult::Unusable;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    close(fd);
    reason = "cannot examine " + programPath;
    return TResult::Unusable;
  }
  handle_ = fd;
  // Mode 0775 counts (group write), as does an owner that is another user; a root-owned 0755
  // directory does not.
  othersMayWrite_ = (st.st_mode & 022) != 0 || (st.st_uid != geteuid() && st.st_uid != 0);
  return TResult::Held;
}

int THeldFile::Open(const std::string& programPath) {
  Close();
  std::string host;
  std::string error;
  if (!MapPath(programPath, host, &error))
    return error.find("symbolic link") != std::string::npos ? ELOOP : ENOENT;
  const int fd = open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  int result = 0;
  if (fstat(fd, &st) != 0)
    result = errno;
  else if (!S_ISREG(st.st_mode))
    result = EISDIR;
  else if (st.st_nlink != 1)
    result = EMLINK;
  if (result != 0) {
    close(fd);
    return result;
  }
  handle_ = fd;
  return 0;
}

int64_t THeldFile::Read(void* buffer, int64_t count) {
  for (;;) {
    // A read cut short by a signal is retried rather than reported as an error.
    const ssize_t got = ::read(static_cast<int>(handle_), buffer, static_cast<size_t>(count));
    if (got >= 0) return got;
    if (errno != EINTR) return -1;
  }
}

void THeldFile::Close() {
  if (handle_ != -1) close(static_cast<int>(handle_));
  handle_ = -1;
}

}  // namespace presetup
