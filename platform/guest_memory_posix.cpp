// Guest memory checks on POSIX systems: mmap, SIGSEGV, write and _exit.
#include "platform/guest_memory.h"

#include <errno.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

namespace {

void (*g_handler)(const void*) = nullptr;
struct sigaction g_previous_action;

void on_segv(int, siginfo_t* info, void*) {
  if (g_handler) g_handler(info->si_addr);
  // Not an access the handler stops at: the faulting instruction runs again
  // under the earlier disposition.
  sigaction(SIGSEGV, &g_previous_action, nullptr);
}

}  // namespace

void* reserve_inaccessible(uint64_t size) {
  void* region = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return region == MAP_FAILED ? nullptr : region;
}

void on_access_fault(void (*handler)(const void* address)) {
  g_handler = handler;
  struct sigaction action = {};
  action.sa_sigaction = on_segv;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_previous_action);
}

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
