// Starting the built game; a disc image chosen (through the front end's
// chooser) or dropped on the window.
#include <filesystem>
#include <system_error>

#include "launcher/app.h"
#include "platform/desktop.h"
#include "platform/platform.h"
#include "platform/program.h"

namespace launcher {
namespace {

// The game executable's names, newest first (each with the system's suffix).
constexpr const char* kGameExeNames[] = {"TinLantern-Game", "GallantLantern-Game", "ggfq-port"};

constexpr const char* kDialogTitle = "Select your Gallant Gus: Far Quest disc image";

}  // namespace

// Tries each name in order in the launcher's folder and returns the first that is a regular file,
// as a UTF-8 path; none when no name matches.
std::optional<std::string> LauncherApp::find_game_exe() const {
  for (const char* name : kGameExeNames) {
    std::string candidate = exe_dir + "/" + name + platform::exe_suffix();
    std::error_code ec;
    if (std::filesystem::is_regular_file(platform::path_from_utf8(candidate), ec)) return candidate;
  }
  return std::nullopt;
}

std::vector<std::string> LauncherApp::game_arguments(const std::string& exe) const {
  // The executable's own path is argument zero, followed by the data folder and, when the setting
  // asks for it, --fullscreen.
  std::vector<std::string> args{exe, "--data", game_data_dir};
  if (settings.fullscreen) args.push_back("--fullscreen");
  return args;
}

void LauncherApp::launch_game() {
  std::optional<std::string> exe = find_game_exe();
  // The message names the newest executable name, whichever names were searched.
  if (!exe) {
    std::lock_guard<std::mutex> lock(state_mutex);
    message = std::string("TinLantern-Game") + platform::exe_suffix() +
              " was not found next to the launcher. The game executable is not part of the launcher download (it "
              "would contain code converted from the game); place it in this folder to play.";
    message_is_error = true;
    return;
  }
  std::string error;
  if (!platform::start_detached(game_arguments(*exe), exe_dir, error)) {
    std::lock_guard<std::mutex> lock(state_mutex);
    message = "Launch failed: " + error;
    message_is_error = true;
    return;
  }
  // Only after a successful start are the settings updated and, when close_on_launch is set, the
  // quit requested, both under the state lock.
  std::lock_guard<std::mutex> lock(state_mutex);
  update_settings_locked(nullptr);
  if (settings.close_on_launch) quit_requested = true;
}

void LauncherApp::browse_for_disc() {
  // Does nothing while a chooser is up, when no opener is set or while a task runs. choosing_disc
  // takes the opener's result, so a chooser that could not open leaves it false.
  if (choosing_disc || !open_disc_chooser || task.load() != TaskKind::None) return;
  choosing_disc = open_disc_chooser(kDialogTitle);
}

void LauncherApp::disc_chosen(const std::string& path, const std::string& error) {
  // Cleared first so that browsing can open again even after an error. An empty path with no error
  // is a cancel and does nothing.
  choosing_disc = false;
  if (!error.empty()) {
    std::lock_guard<std::mutex> lock(state_mutex);
    message = error;
    message_is_error = true;
    return;
  }
  if (!path.empty()) verify_path(path);
}

void LauncherApp::on_file_dropped(const std::string& path) {
  // Drops are ignored while a task runs, and so are empty paths.
  if (task.load() != TaskKind::None || path.empty()) return;
  verify_path(path);
}

}  // namespace launcher
