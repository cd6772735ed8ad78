/*
 * Adds the process's kernel and user times from GetProcessTimes, each a 64-bit count of
 * 100-nanosecond ticks, and scales the sum to seconds.
 */
#include <windows.h>

#include "platform/cpu_time.h"

namespace platform {

double process_cpu_seconds() {
  FILETIME created, exited, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0;
  auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  // 100-nanosecond units.
  return static_cast<double>(ticks(kernel) + ticks(user)) * 1e-7;
}

}  // namespace platform
