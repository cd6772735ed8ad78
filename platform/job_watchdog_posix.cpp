#include "platform/job_watchdog_posix.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace platform::posix {
namespace {

constexpr int kMostGroups = 4096;

// A plain mutex, so that a forked child can start afresh (see forked()).
pthread_mutex_t watch_mutex = PTHREAD_MUTEX_INITIALIZER;
int watch_socket = -1;  // the launcher's end; -1 until made
bool watch_tried = false;

// In a forked child: the parent's watchdog is the parent's; a child that
// starts jobs of its own makes its own. (The inherited descriptor stays
// open: a job about to exec still has to send over it, and it closes at
// exec.)
void forked() {
  pthread_mutex_init(&watch_mutex, nullptr);
  watch_socket = -1;
  watch_tried = false;
}

// Closes every descriptor from `from` up but `keep`; the loop where the
// kernel has no close_range.
void close_from(int from, int keep) {
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, static_cast<unsigned>(from), static_cast<unsigned>(keep - 1), 0U) == 0 &&
      ::syscall(SYS_close_range, static_cast<unsigned>(keep + 1), ~0U, 0U) == 0) {
    return;
  }
#endif
  for (int fd = from; fd < 65536; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

// The watchdog: nothing but async-signal-safe calls from here on.
[[noreturn]] void watchdog(int socket) {
  // Away from the launcher's terminal, deaf to what is meant for the
  // launcher; it ends by itself when the launcher does.
  ::setsid();
  struct sigaction ignore;
  std::memset(&ignore, 0, sizeof ignore);
  ignore.sa_handler = SIG_IGN;
  for (int sig : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU}) ::sigaction(sig, &ignore, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  const int null = ::open("/dev/null", O_RDWR);
  for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
  // No descriptor of the launcher's but the socket stays open here.
  close_from(3, socket);

  static pid_t groups[kMostGroups];
  int count = 0;
  for (;;) {
    int32_t message = 0;
    const ssize_t got = ::read(socket, &message, sizeof message);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof message)) break;  // the launcher has ended
    if (message > 0 && count < kMostGroups) {
      groups[count++] = message;
    } else if (message < 0) {
      for (int i = 0; i < count; ++i) {
        if (groups[i] == -message) {
          groups[i] = groups[--count];
          break;
        }
      }
    }
  }
  for (int i = 0; i < count; ++i) ::kill(-groups[i], SIGKILL);
  _exit(0);
}

// Makes the watchdog once; false when there is none.
bool ready() {
  if (watch_tried) return watch_socket >= 0;
  watch_tried = true;
  static const bool registered = pthread_atfork(nullptr, nullptr, forked) == 0;
  (void)registered;
  int ends[2];
  // Packets: a job's message and the launcher's never mix.
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(ends[0]);
    watchdog(ends[1]);
  }
  ::close(ends[1]);
  if (child < 0) {
    ::close(ends[0]);
    return false;
  }
  watch_socket = ends[0];
  return true;
}

// Sends a group id that is no longer watched, as its negative.
void tell(int32_t message) {
  pthread_mutex_lock(&watch_mutex);
  if (watch_socket >= 0) {
    ssize_t sent;
    do {
      sent = ::send(watch_socket, &message, sizeof message, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
  }
  pthread_mutex_unlock(&watch_mutex);
}

}  // namespace

int watchdog_socket() {
  pthread_mutex_lock(&watch_mutex);
  const int socket = ready() ? watch_socket : -1;
  pthread_mutex_unlock(&watch_mutex);
  return socket;
}

void unwatch_group(pid_t group) { tell(-static_cast<int32_t>(group)); }

}  // namespace platform::posix
