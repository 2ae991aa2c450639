#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/instance_lock.h"

namespace presetup {

TInstanceLock::~TInstanceLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

TInstanceLock::TResult TInstanceLock::TryAcquire(const std::string& hostDirectory,
                                                 std::string* error) {
  if (handle_ >= 0) return TResult::Acquired;
  // The directory itself carries the lock: no lock file to create, and none left behind. A
  // program started meanwhile does not inherit it.
  const int fd = open(hostDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = hostDirectory + ": " + std::strerror(errno);
    return TResult::Failed;
  }
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return TResult::HeldElsewhere;
    if (error) *error = hostDirectory + ": " + std::strerror(err);
    return TResult::Failed;
  }
  handle_ = fd;
  return TResult::Acquired;
}

}  // namespace presetup
