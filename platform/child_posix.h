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

// Why a program could not be started, in words for the user: "permission
// denied", "not an executable for this system", "no such file", ...; other
// values get the system's text. A negative value (from posix::spawn) is
// about the working folder: "working folder: no such file".
std::string start_error_text(int err);

// True (with `error` set) when `args` names no program or an argument holds
// a zero byte, which exec cannot pass.
bool bad_arguments(const std::vector<std::string>& args, std::string& error);

// The exit code of a wait status: the program's own, or minus the signal
// that killed it (what poll_process reports; see exit_status.h).
int exit_code_of(int status);

// Waits for `pid` to end (through EINTR) and sets its exit code as
// exit_code_of gives it; false when it cannot be waited for.
bool wait_for(pid_t pid, int& exit_code);

}  // namespace platform::posix_child
