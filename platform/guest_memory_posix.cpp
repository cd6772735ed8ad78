// The game runtime's last words on POSIX systems: write and _exit; the log's
// copy of standard error through a stdio stream of our own (fopencookie)
// that stands in for `stderr`.
#include "platform/guest_memory.h"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <cstring>

#include "platform/platform.h"

namespace platform {

namespace {

int log_fd = -1;  // the log's copy of standard error, once there is one

bool write_all(int fd, const void* bytes, size_t size) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    ssize_t n = write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The stand-in `stderr`: unbuffered, each write goes to both at once. A
// closed standard error does not stop the log's copy.
ssize_t write_both(void*, const char* bytes, size_t size) {
  write_all(2, bytes, size);
  write_all(log_fd, bytes, size);
  return static_cast<ssize_t>(size);
}

}  // namespace

bool write_standard(int stream, const void* bytes, size_t size) {
  const bool ok = write_all(stream, bytes, size);
  if (stream == 2 && log_fd >= 0) write_all(log_fd, bytes, size);
  return ok;
}

void exit_now(int status) { _exit(status); }

bool copy_standard_error_to(const std::string& path, std::string& error) {
  errno = 0;
  std::FILE* log = open_file_no_follow(path);
  if (!log) {
    error = "cannot create " + path + " (" + (errno != 0 ? std::strerror(errno) : "not a regular file") + ")";
    return false;
  }
  cookie_io_functions_t calls = {};
  calls.write = write_both;
  std::FILE* both = fopencookie(nullptr, "w", calls);
  if (!both) {
    error = "cannot copy standard error to " + path + " (" + std::strerror(errno) + ")";
    std::fclose(log);
    return false;
  }
  setvbuf(both, nullptr, _IONBF, 0);
  std::fflush(stderr);
  log_fd = fileno(log);  // the stream stays open, unused, for the program's life
  stderr = both;
  return true;
}

}  // namespace platform
