// tinlantern: the console front end of Tin Lantern (terminals, scripts,
// machines without a display), working on the folder it lives in.
#include <atomic>
#include <csignal>
#include <cstdio>

#include "platform/platform.h"
#include "platform/program.h"
#include "platform/process.h"
#include "tools/tinlantern/commands.h"
#include "tools/tinlantern/terminal.h"

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler writes the flag");

extern "C" void on_interrupt(int) { interrupted.store(true); }

}  // namespace

int main(int argc, char** argv) {
  platform::reset_signal_dispositions();
  // Ctrl-C, a closed terminal (SIGHUP) and a polite kill (SIGTERM, as from
  // `timeout`) all cancel the running task the same way: its jobs are ended
  // and nothing is left half-replaced.
  std::signal(SIGINT, on_interrupt);
#ifdef SIGHUP
  std::signal(SIGHUP, on_interrupt);
#endif
  std::signal(SIGTERM, on_interrupt);
  ConsoleIo io;
  io.terminal = is_terminal(stderr);
  io.interrupted = &interrupted;
  return run_tinlantern(platform::utf8_arguments(argc, argv), platform::exe_dir(), io);
}
