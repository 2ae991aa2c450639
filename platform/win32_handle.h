// Ownership of a kernel object handle (thread, process, event, file): closed when its owner goes.
#pragma once

#include <windows.h>

#include <utility>

namespace presetup {

class TWin32Handle {
 public:
  // Takes over handle; a null handle and INVALID_HANDLE_VALUE both mean "none".
  explicit TWin32Handle(HANDLE handle = nullptr)
      : handle_(handle == INVALID_HANDLE_VALUE ? nullptr : handle) {}
  TWin32Handle(TWin32Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  TWin32Handle& operator=(TWin32Handle&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  TWin32Handle(const TWin32Handle&) = delete;
  TWin32Handle& operator=(const TWin32Handle&) = delete;
  ~TWin32Handle() { Reset(); }

  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  void Reset(HANDLE handle = nullptr) {
    if (handle_) CloseHandle(handle_);
    handle_ = handle == INVALID_HANDLE_VALUE ? nullptr : handle;
  }

 private:
  HANDLE handle_;
};

}  // namespace presetup
