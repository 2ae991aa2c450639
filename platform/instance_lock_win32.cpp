#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/instance_lock.h"
#include "platform/support_win32.h"

namespace presetup {

// A mutex name of the directory: the same for every spelling of it that differs only in case or
// in a trailing separator, and free of the backslashes a kernel object name may not hold. The
// name is global: every session (other users switched to, Remote Desktop, services) shares the
// directory, so every session must see the lock.
std::wstring InstanceLockMutexName(const std::string& directory) {
  std::wstring wide = WideFromCp1252(directory);
  while (!wide.empty() && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
  CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (wchar_t c : wide) {
    hash ^= static_cast<uint16_t>(c == L'/' ? L'\\' : c);
    hash *= 1099511628211ull;
  }
  wchar_t name[64];
  swprintf(name, 64, L"Global\\presetup-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

TInstanceLock::~TInstanceLock() {
  if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

TInstanceLock::TResult TInstanceLock::TryAcquire(const std::string& hostDirectory,
                                                 std::string* error) {
  if (handle_ >= 0) return TResult::Acquired;
  // Only a directory that is there can be shared, as on POSIX hosts.
  const DWORD attributes = GetFileAttributesW(WideFromCp1252(hostDirectory).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (error)
      *error = hostDirectory + (attributes == INVALID_FILE_ATTRIBUTES ? ": no such directory"
                                                                      : ": not a directory");
    return TResult::Failed;
  }
  // The system removes the mutex with its last handle, however the process ends.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, InstanceLockMutexName(hostDirectory).c_str());
  // A mutex another user created is there but not ours to open: that user's installer holds it.
  if (!mutex && GetLastError() == ERROR_ACCESS_DENIED) return TResult::HeldElsewhere;
  if (!mutex) {
    if (error)
      *error =
          hostDirectory + ": cannot create the lock (error " + std::to_string(GetLastError()) + ")";
    return TResult::Failed;
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return TResult::HeldElsewhere;
  }
  handle_ = reinterpret_cast<intptr_t>(mutex);
  return TResult::Acquired;
}

}  // namespace presetup
