// Clock services: a millisecond tick count and the time of day.
#pragma once

#include <cstdint>
#include <ctime>

namespace presetup {

// Milliseconds from a monotonic clock, wrapping at 2^32.
uint32_t GetTickCount();

struct TTimeOfDay {
  int Hours = 0;
  int Minutes = 0;
  int Seconds = 0;
};

// The local time of day, fractions of a second dropped.
TTimeOfDay TimeOfDay();

// Breaks a time in seconds since 1970 down into local time; false when it cannot.
bool LocalTime(int64_t unixTime, std::tm& out);

// Gives the processor away for about milliseconds; a termination request ends it early.
void Pause(int milliseconds);

}  // namespace presetup
