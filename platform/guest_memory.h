// The operating-system part of the game runtime's stops: a message written
// without buffering or allocation, and an exit that runs nothing more.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Writes all `size` bytes to standard output (`stream` 1) or standard error
// (2), without buffering or allocation. False on failure.
bool write_standard(int stream, const void* bytes, size_t size);

// Ends the process with `status` at once: no exit handlers, no stream flushes.
[[noreturn]] void exit_now(int status);

}  // namespace platform
