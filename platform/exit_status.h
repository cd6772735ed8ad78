// What an exit code from poll_process (platform/process.h) says about how the
// program ended.
#pragma once

#include <cstdint>

namespace platform {

// The signal that ended the program (on POSIX poll_process reports it as a
// negative exit code), or 0 when it ended by itself. Windows has no signals:
// a negative code there is an ordinary exit status (a crash's NTSTATUS).
inline int ending_signal(int32_t exit_code) {
#ifdef _WIN32
  (void)exit_code;
  return 0;
#else
  return exit_code < 0 && exit_code >= -128 ? -exit_code : 0;
#endif
}

}  // namespace platform
