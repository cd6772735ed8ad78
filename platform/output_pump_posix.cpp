// The output pump's waiting and reading on POSIX: poll() on the program's
// pipe (non-blocking) and on a wake-up pipe of its own.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/output_pump.h"

namespace platform::pump {

bool open_wake(Ends& ends) {
  int wake[2];
  const int pipe = static_cast<int>(ends.pipe);
  // The flags are read before anything is made, so a failure here leaves the pipe unchanged.
  const int flags = ::fcntl(pipe, F_GETFL);
  if (flags < 0 || ::pipe2(wake, O_CLOEXEC) != 0) return false;
  // Non-blocking is needed because, once finishing, reads must return at once even when the
  // program's children still hold the pipe open but write nothing.
  if (::fcntl(pipe, F_SETFL, flags | O_NONBLOCK) != 0) {
    ::close(wake[0]);
    ::close(wake[1]);
    return false;
  }
  ends.wake[0] = wake[0];
  ends.wake[1] = wake[1];
  return true;
}

void close_wake(Ends& ends) {
  ::close(static_cast<int>(ends.wake[0]));
  ::close(static_cast<int>(ends.wake[1]));
}

void wake(Ends& ends) {
  char byte = 1;
  // One byte is enough, since poll only needs the read end to become readable.
  while (::write(static_cast<int>(ends.wake[1]), &byte, 1) < 0 && errno == EINTR) {
  }
}

size_t wait_and_read(Ends& ends, char* buffer, size_t size, bool& finishing, bool& ended) {
  const int pipe = static_cast<int>(ends.pipe);
  if (!finishing) {
    pollfd fds[2] = {{pipe, POLLIN, 0}, {static_cast<int>(ends.wake[0]), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      // On EINTR this returns 0 bytes with `ended` unset, so the caller simply calls again; any
      // other poll failure ends the output.
      ended = errno != EINTR;
      return 0;
    }
    // Even when woken, the pipe is still read once below in this call.
    finishing = fds[1].revents != 0;
  }
  const ssize_t n = ::read(pipe, buffer, size);
  if (n > 0) return static_cast<size_t>(n);
  // A return of 0 means every writer has closed its end; EAGAIN only means that nothing is there
  // right now.
  ended = n == 0 || (errno != EAGAIN && errno != EINTR);
  return 0;
}

void write_log(Ends& ends, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(static_cast<int>(ends.log), data, size);
    if (n < 0 && errno == EINTR) continue;
    // A zero write or a failed write drops the rest of this piece.
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void close_all(Ends& ends) {
  ::close(static_cast<int>(ends.pipe));
  ::close(static_cast<int>(ends.log));
  close_wake(ends);
}

}  // namespace platform::pump
