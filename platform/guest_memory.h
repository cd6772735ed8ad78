// The operating-system part of the game runtime's messages and stops: a
// message written without buffering or allocation, an exit that runs nothing
// more, and a copy of standard error in the game's log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Writes all `size` bytes to standard output (`stream` 1) or standard error
// (2), without buffering or allocation; standard error's bytes go to the
// log as well once copy_standard_error_to() has set one up. False when the
// stream itself cannot be written.
bool write_standard(int stream, const void* bytes, size_t size);

// Ends the process with `status` at once: no exit handlers, no stream flushes.
[[noreturn]] void exit_now(int status);

// From now on, whatever the program writes to standard error through the C
// stream `stderr` or write_standard() also goes to the file at `path`,
// created anew (never through a link planted there). Here each write reaches
// the file before the call returns, so a kill loses nothing written before
// it; on Windows the `stderr` stream's bytes pass a pipe and a thread that
// is drained at exit (write_standard's stay synchronous). False with `error`
// when the file cannot be created; standard error is left as it was then.
// Called once, before other threads start.
bool copy_standard_error_to(const std::string& path, std::string& error);

}  // namespace platform
