// Timer slack on Linux; other POSIX systems have no such setting.
#include "platform/precise_waits.h"

#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace platform {

void use_precise_waits() {
#if defined(__linux__)
  prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);  // nanoseconds; a refusal leaves the default
#endif
}

}  // namespace platform
