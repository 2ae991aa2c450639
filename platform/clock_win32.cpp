/*
 * Windows versions of the clock services, each a thin call into the system's tick count, local
 * time, 64-bit time conversion and Sleep.
 */
#include "platform/clock.h"

#include <windows.h>

#include <ctime>

namespace presetup {

uint32_t GetTickCount() {
  return ::GetTickCount();
}

TTimeOfDay TimeOfDay() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond};
}

bool LocalTime(int64_t unixTime, std::tm& out) {
  __time64_t t = unixTime;
  return _localtime64_s(&out, &t) == 0;
}

void Pause(int milliseconds) {
  if (milliseconds > 0) Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace presetup
