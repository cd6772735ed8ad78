// tinlantern: the console front end of Tin Lantern (terminals, scripts,
// machines without a display), working on the folder it lives in.
#include <atomic>
#include <csignal>
#include <cstdio>

#include "platform/platform.h"
#include "platform/program.h"
#include "tools/tinlantern/commands.h"
#include "tools/tinlantern/terminal.h"

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the Ctrl-C handler writes the flag");

extern "C" void on_interrupt(int) { interrupted.store(true); }

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGINT, on_interrupt);
  ConsoleIo io;
  io.terminal = is_terminal(stderr);
  io.interrupted = &interrupted;
  return run_tinlantern(platform::utf8_arguments(argc, argv), platform::exe_dir(), io);
}
