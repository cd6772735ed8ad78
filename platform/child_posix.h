// What the POSIX files that start programs themselves (detached game start,
// foreground run, file chooser) share: argument checks and waiting for an
// exit code.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace platform::posix_child {

// The system's text for an errno value.
std::string errno_text(int err);

// True (with `error` set) when `args` names no program or an argument holds
// a zero byte, which exec cannot pass.
bool bad_arguments(const std::vector<std::string>& args, std::string& error);

// The exit code of a wait status: 128 + signal for a program killed by one.
int exit_code_of(int status);

// Waits for `pid` to end (through EINTR); its exit code, or -1 when it
// cannot be waited for.
int wait_for(pid_t pid);

}  // namespace platform::posix_child
