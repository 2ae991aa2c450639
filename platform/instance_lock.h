// A lock that lets one instance of the program at a time work in a place the instances share.
//
// The lock is held from a successful TryAcquire until the object is destroyed or the process
// ends in any way, killed included, and leaves nothing behind on disk. On POSIX hosts it is a
// lock on an open descriptor of the shared directory itself; on Windows a named mutex whose
// name is derived from the directory, seen by every session of the machine.
#pragma once

#include <cstdint>
#include <string>

namespace presetup {

class TInstanceLock {
 public:
  TInstanceLock() = default;
  TInstanceLock(const TInstanceLock&) = delete;
  TInstanceLock& operator=(const TInstanceLock&) = delete;
  ~TInstanceLock();

  enum class TResult { Acquired, HeldElsewhere, Failed };

  // Takes the lock for the host directory, without waiting. HeldElsewhere when another holder
  // has it; Failed, with a reason, when the directory cannot be locked at all.
  TResult TryAcquire(const std::string& hostDirectory, std::string* error = nullptr);
  bool Held() const { return handle_ >= 0; }

 private:
  intptr_t handle_ = -1;  // the descriptor or handle that holds the lock
};

#ifdef _WIN32
// The name of the mutex that holds the lock for a directory.
std::wstring InstanceLockMutexName(const std::string& directory);
#endif

}  // namespace presetup
