// The launcher's dealings with the desktop: its own folder, the open-file
// dialog, and starting the built game.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// The file-name suffix of executables on this system ("" here, ".exe" on Windows).
const char* exe_suffix();

// The folder holding the running executable, as UTF-8.
std::string exe_dir();

// Shows the desktop's open-file dialog with `title` and filters of
// (description, "*.a;*.b") pairs. Returns the chosen path, or "" when the user
// cancelled; when no dialog can be shown, "" with `error` set.
std::string open_file_dialog(const std::string& title,
                             const std::vector<std::pair<std::string, std::string>>& filters, std::string& error);

// Starts args[0] with the rest as arguments in `work_dir`, detached: the
// caller keeps no handle and never waits (no zombie is left behind).
bool start_detached(const std::vector<std::string>& args, const std::string& work_dir, std::string& error);

// Starts args[0] in `work_dir` in the foreground and waits for it; returns its
// exit code (128 + signal for a program killed by a signal), or -1 with
// `error` set when it cannot be started.
int run_and_wait(const std::vector<std::string>& args, const std::string& work_dir, std::string& error);

}  // namespace platform
