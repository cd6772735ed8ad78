// The running program's own place, and running another program in the
// foreground: what the console programs need of the system beyond files and
// build jobs.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The file-name suffix of executables on this system ("" here, ".exe" on Windows).
const char* exe_suffix();

// The folder holding the running executable, as UTF-8.
std::string exe_dir();

// Starts args[0] in `work_dir` in the foreground and waits for it; returns its
// exit code (128 + signal for a program killed by a signal), or -1 with
// `error` set when it cannot be started.
int run_and_wait(const std::vector<std::string>& args, const std::string& work_dir, std::string& error);

}  // namespace platform
