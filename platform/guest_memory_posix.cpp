// The game runtime's last words on POSIX systems: write and _exit.
#include "platform/guest_memory.h"

#include <errno.h>
#include <unistd.h>

namespace platform {

bool write_standard(int stream, const void* bytes, size_t size) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t n = write(stream, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

void exit_now(int status) { _exit(status); }

}  // namespace platform
