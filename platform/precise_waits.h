// Timed waits that end close to their deadline, for a thread that keeps
// time for others (the game runtime's interrupt clock).
#pragma once

namespace platform {

// From the thread itself. Linux lets a thread's timed waits end up to 50 us
// late by default (its timer slack) to save power; this asks for 1 us.
// Elsewhere nothing changes.
void use_precise_waits();

}  // namespace platform
