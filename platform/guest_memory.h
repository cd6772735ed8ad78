// The operating-system part of the game runtime's guest memory checks: an
// inaccessible address range whose faults stop the program, and the little a
// fault handler may do (write to a standard stream, end the process).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Reserves `size` bytes of address space that no access may touch; null when
// the system refuses.
void* reserve_inaccessible(uint64_t size);

// Makes `handler` see every access fault of the program, with the faulting
// address, from inside the fault handler: it may only call functions that are
// safe there (write_standard, exit_now). If it returns, the fault goes on to
// whatever handled faults before.
void on_access_fault(void (*handler)(const void* address));

// Writes all `size` bytes to standard output (`stream` 1) or standard error
// (2), without buffering; safe inside a fault handler. False on failure.
bool write_standard(int stream, const void* bytes, size_t size);

// Ends the process with `status` at once: no exit handlers, no stream flushes.
[[noreturn]] void exit_now(int status);

}  // namespace platform
