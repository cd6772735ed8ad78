// Inside the platform layer on POSIX: the one way a program is started, for
// the build jobs (process.h), the detached game and the foreground game
// (desktop.h). Every started program begins with every signal at its default
// action and none blocked, and with no descriptor of ours but 0-2.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::posix {

struct SpawnOptions {
  // The program's working folder; empty keeps ours.
  std::string work_dir;
  // Standard output and standard error go to these; -1 keeps ours.
  int output = -1;
  int errors = -1;
  // A process group of its own, led by the program.
  bool own_group = false;
  // A session of its own and not our child: orphaned at once, so it never
  // waits to be collected and outlives us.
  bool detached = false;
  // Runs at lower priority ("below normal").
  bool lower_priority = false;
  // On Linux the program is killed when the thread that started it ends (so
  // a launcher killed outright takes it along). Start such programs from a
  // thread that outlives them.
  bool ends_with_caller = false;
  // With own_group: the program sends its group id (a 32-bit number) here
  // before it runs (the watchdog's socket, job_watchdog_posix.h); -1 sends
  // nothing.
  int watchdog = -1;
};

// Starts args[0] (a path: the search path is never used) with the rest as
// its arguments. Returns its process id (0 for a detached program), or -1
// with `error_number` set to the errno value that stopped the start; minus
// that value when it was entering the working folder that failed.
pid_t spawn(const std::vector<std::string>& args, const SpawnOptions& options, int& error_number);

}  // namespace platform::posix
