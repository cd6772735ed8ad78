// Inside the platform layer on POSIX: a watchdog that outlives a launcher
// killed outright (kill -9, the out-of-memory killer) and then kills every
// job's whole process group still running, so that a compiler's own
// children (cc1plus, ld) do not go on without it. A job's own death signal
// (PR_SET_PDEATHSIG) reaches only the job itself.
//
// The watchdog is a forked copy of the launcher made at the first job. It
// runs only async-signal-safe code: it reads group ids from a socket whose
// other end only the launcher holds, and the end of that socket (the
// launcher's end) is its cue. Each job tells it its group itself, before it
// runs (spawn_posix.h), so that none can escape in between.
#pragma once

#include <sys/types.h>

namespace platform::posix {

// The launcher's end of the watchdog's socket, the watchdog made when there
// is none yet; -1 when none can be made. A started job sends its group id
// (a 32-bit number) over it before it runs.
int watchdog_socket();
// The job has ended (or is let go of): its group is no longer watched.
void unwatch_group(pid_t group);

}  // namespace platform::posix
