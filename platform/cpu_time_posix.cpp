/*
 * Reads the process-wide CPU-time clock and turns seconds plus nanoseconds into one double; zero
 * if the read fails.
 */
#include <time.h>

#include "platform/cpu_time.h"

namespace platform {

double process_cpu_seconds() {
  timespec ts{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return 0;
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace platform
