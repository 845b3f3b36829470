/*
 * Splits one reading of the system clock into local time fields, through Win32 or POSIX calls.
 */
#include "host/pc/local_time.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

TimeOfDay LocalTimeOfDay() {
#ifdef _WIN32
  SYSTEMTIME local{};
  GetLocalTime(&local);
  return {static_cast<uint8_t>(local.wHour), static_cast<uint8_t>(local.wMinute),
          static_cast<uint8_t>(local.wSecond), static_cast<uint8_t>(local.wMilliseconds / 10)};
#else
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  // The seconds and the hundredths come from the same reading, so they always agree; 987,654,321
  // ns is cut to 98.
  return {static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
          static_cast<uint8_t>(local.tm_sec), static_cast<uint8_t>(now.tv_nsec / 10'000'000)};
#endif
}
