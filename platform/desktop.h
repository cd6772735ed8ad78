// The desktop pieces (library tl_platform_desktop): the open-file dialog and
// the detached start of the built game. Each is an object of its own, so a
// program that only starts the game (the launcher's core, tinlantern) links
// no dialog.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Shows the desktop's open-file dialog with `title` and filters of
// (description, "*.a;*.b") pairs, and waits for it. Returns the chosen path,
// or "" when the user cancelled; when no dialog can be shown, "" with `error`
// set. It blocks its thread: the launcher calls it on a thread of its own.
// `cancel` (may be null), set from another thread, closes the dialog as if
// the user had cancelled; where the system offers no way to close it from
// outside (Windows), the dialog stays until the user answers or the process
// ends.
std::string open_file_dialog(const std::string& title,
                             const std::vector<std::pair<std::string, std::string>>& filters, std::string& error,
                             const std::atomic<bool>* cancel = nullptr);

// Starts args[0] with the rest as arguments in `work_dir`, detached: the
// caller keeps no handle and never waits (no zombie is left behind).
bool start_detached(const std::vector<std::string>& args, const std::string& work_dir, std::string& error);

}  // namespace platform
