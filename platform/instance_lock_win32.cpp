#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/instance_lock.h"
#include "platform/support_win32.h"

namespace presetup {
namespace {

// A mutex name of the directory: the same for every spelling of it that differs only in case or
// in a trailing separator, and free of the backslashes a kernel object name may not hold.
std::wstring MutexName(const std::string& directory) {
  std::wstring wide = WideFromCp1252(directory);
  while (!wide.empty() && (wide.back() == L'\\' || wide.back() == L'/')) wide.pop_back();
  CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
  uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (wchar_t c : wide) {
    hash ^= static_cast<uint16_t>(c == L'/' ? L'\\' : c);
    hash *= 1099511628211ull;
  }
  wchar_t name[64];
  swprintf(name, 64, L"Local\\presetup-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

TInstanceLock::~TInstanceLock() {
  if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

TInstanceLock::TResult TInstanceLock::TryAcquire(const std::string& hostDirectory,
                                                 std::string* error) {
  if (handle_ >= 0) return TResult::Acquired;
  // The lock stands for the directory: one that is not there cannot be locked.
  const DWORD attributes = GetFileAttributesW(WideFromCp1252(hostDirectory).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (error) *error = hostDirectory + ": not a directory that can be locked";
    return TResult::Failed;
  }
  // The system removes the mutex with its last handle, however the process ends.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, MutexName(hostDirectory).c_str());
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
