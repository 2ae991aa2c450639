/*
 * Converts between the packed MS-DOS date-time and host time, both read as local time.
 */
#include "platform/files.h"

#include <ctime>

#include "platform/clock.h"

namespace presetup {

// Bits 25-31 hold years since 1980, 21-24 the month, 16-20 the day, 11-15 the hour, 5-10 the
// minute, 0-4 two-second units; 0x00210000 gives 1980-01-01 00:00:00.
int64_t DosDateTimeToUnix(int32_t dosDateTime) {
  auto v = static_cast<uint32_t>(dosDateTime);
  std::tm tm{};
  tm.tm_year = static_cast<int>((v >> 25) & 0x7F) + 80;
  tm.tm_mon = static_cast<int>((v >> 21) & 0x0F) - 1;
  tm.tm_mday = static_cast<int>((v >> 16) & 0x1F);
  tm.tm_hour = static_cast<int>((v >> 11) & 0x1F);
  tm.tm_min = static_cast<int>((v >> 5) & 0x3F);
  tm.tm_sec = static_cast<int>(v & 0x1F) * 2;
  tm.tm_isdst = -1;
  return static_cast<int64_t>(mktime(&tm));
}

int32_t UnixToDosDateTime(int64_t unixTime) {
  auto t = unixTime;
  std::tm tm{};
  // Times before 1980, or ones that cannot be converted, become 1980-01-01 00:00, month 1 and day
  // 1 with year offset 0.
  if (!LocalTime(t, tm) || tm.tm_year < 80) return (1 << 21) | (1 << 16);  // 1980-01-01
  // Years past 2107 are clamped to offset 127, the largest seven bits hold.
  if (tm.tm_year > 80 + 127) tm.tm_year = 80 + 127;
  uint32_t date = (static_cast<uint32_t>(tm.tm_year - 80) << 9) |
                  (static_cast<uint32_t>(tm.tm_mon + 1) << 5) | static_cast<uint32_t>(tm.tm_mday);
  uint32_t time = (static_cast<uint32_t>(tm.tm_hour) << 11) |
                  (static_cast<uint32_t>(tm.tm_min) << 5) | static_cast<uint32_t>(tm.tm_sec / 2);
  return static_cast<int32_t>((date << 16) | time);
}

}  // namespace presetup
