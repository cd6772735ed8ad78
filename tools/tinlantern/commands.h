// The tinlantern commands, runnable in-process. They drive the launcher's
// headless core (LauncherApp) on the installation folder `dir`, exactly as the
// launcher's window does, and only parse arguments and print.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

struct ConsoleIo {
  std::FILE* out = stdout;  // results
  std::FILE* err = stderr;  // usage, "error: " lines and progress
  bool terminal = false;    // progress as a bar redrawn in place
  // Set (by a Ctrl-C handler, or a test) to cancel the running task.
  const std::atomic<bool>* interrupted = nullptr;
};

// `args` is the whole command line including the program name (UTF-8).
// Returns the exit code: 0 success, 1 failure, 2 usage; `play` returns the
// game's own exit code.
int run_tinlantern(const std::vector<std::string>& args, const std::string& dir, const ConsoleIo& io);
