// Inside the platform layer: what a started program writes reaches its log
// file through a pipe and a thread of the launcher's that copies it, so that
// the log can be capped (capped_output.h) while the program runs. The thread
// and the copying are the same everywhere (output_pump.cpp); each system
// gives the waiting and the reading (output_pump_<os>.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class OutputPump;

// The system's handle of an open file or pipe end: a descriptor here, a
// HANDLE on Windows.
using NativeHandle = intptr_t;

// Starts copying from the read end `pipe` into `log`, both owned by the pump
// from now on. Null when no thread could be started; then both are still the
// caller's.
OutputPump* start_output_pump(NativeHandle pipe, NativeHandle log, uint64_t cap);

// Copies what the pipe holds now (all of it once the program has ended),
// ends the log as the cap asks, closes both and frees the pump. Nothing
// written to the pipe afterwards reaches the log. A null pump is ignored.
void finish_output_pump(OutputPump* pump);

// What each system gives the pump.
namespace pump {

// The pipe, the log and what wakes the pump when it is asked to finish.
struct Ends {
  NativeHandle pipe = -1;
  NativeHandle log = -1;
  NativeHandle wake[2] = {-1, -1};
};

// Makes the wake-up of `ends` (the pipe and the log are set); false when it
// cannot be made.
bool open_wake(Ends& ends);
// Closes the wake-up only (the pipe and the log stay the caller's).
void close_wake(Ends& ends);
// Asks the pump to finish; called from another thread.
void wake(Ends& ends);
// Unless `finishing`, waits until the pipe has something or the pump is
// woken (then sets `finishing`); reads what there is into `buffer`. Returns
// the bytes read; sets `ended` at the end of the output.
size_t wait_and_read(Ends& ends, char* buffer, size_t size, bool& finishing, bool& ended);
// Appends to the log; a failure loses output, not the build.
void write_log(Ends& ends, const char* data, size_t size);
// Closes everything.
void close_all(Ends& ends);

}  // namespace pump
}  // namespace platform
