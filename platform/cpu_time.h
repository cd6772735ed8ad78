// The processor time the running program has used.
#pragma once

namespace platform {

// Seconds of processor time (user and system) used so far by every thread of
// this process; only differences between two calls mean something.
double process_cpu_seconds();

}  // namespace platform
