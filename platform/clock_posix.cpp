/*
 * POSIX versions of the clock services, built on std::chrono's steady clock, time, localtime_r and
 * nanosleep.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>

namespace presetup {

uint32_t GetTickCount() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  // Cutting the millisecond count to 32 bits gives the wrap at 2^32 ms, about 49.7 days.
  return static_cast<uint32_t>(ms.count());
}

TTimeOfDay TimeOfDay() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return {tm.tm_hour, tm.tm_min, tm.tm_sec};
}

bool LocalTime(int64_t unixTime, std::tm& out) {
  auto t = static_cast<time_t>(unixTime);
  return localtime_r(&t, &out) != nullptr;
}

void Pause(int milliseconds) {
  if (milliseconds <= 0) return;
  // Splits into whole seconds and nanoseconds: 2500 ms gives 2 s and 500,000,000 ns.
  timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  nanosleep(&pause, nullptr);  // a signal cuts it short, as it should
}

}  // namespace presetup
