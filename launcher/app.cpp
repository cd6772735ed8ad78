#include "launcher/app.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "disc/disc_image.h"
#include "disc/extract.h"
#include "launcher/builder/game_builder.h"
#include "launcher/install_swap.h"
#include "platform/platform.h"
#include "platform/program.h"

namespace launcher {
namespace {

// Copies `text` into the path field, cut to what the field holds (only a
// remembered path from a hand-written launcher.ini can be longer: it is shown
// cut, and used whole).
void fill_path_buffer(char (&buffer)[LauncherApp::kPathFieldSize], const std::string& text) {
  size_t length = std::min(text.size(), sizeof(buffer) - 1);
  std::memset(buffer, 0, sizeof(buffer));
  std::memcpy(buffer, text.data(), length);
}

bool is_regular_file(const std::string& utf8_path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(platform::path_from_utf8(utf8_path), ec);
}

bool exists(const std::string& utf8_path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(platform::path_from_utf8(utf8_path), ec));
}

// `path` made absolute against the current folder, so that it means the same
// to a later run started elsewhere; unchanged when that fails.
std::string absolute_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(platform::path_from_utf8(path), ec);
  return ec ? path : platform::path_to_utf8(absolute);
}

// Why `path` cannot be verified and remembered, or "" when it can.
std::string path_problem(const std::string& path) {
  if (path.size() >= LauncherApp::kPathFieldSize) {
    return "The path is too long (" + std::to_string(path.size()) + " bytes; at most " +
           std::to_string(LauncherApp::kPathFieldSize - 1) + ").";
  }
  if (!fits_one_line(path)) return "The path holds a line break or a NUL character; it cannot be remembered.";
  return "";
}

}  // namespace

LauncherApp::LauncherApp() {
  exe_dir = platform::exe_dir();
  construct();
}

LauncherApp::LauncherApp(const std::string& dir) {
  exe_dir = dir;
  construct();
}

LauncherApp::~LauncherApp() {
  cancel_requested = true;
  join_worker();
}

void LauncherApp::construct() {
  ini_path = exe_dir + "/launcher.ini";
  game_data_dir = exe_dir + "/game_data";
  known_dumps = gc::load_known_dumps(exe_dir + "/known_dumps.txt");
  std::string kit_error;
  kit_ok = builder::load_build_kit(exe_dir + "/build-kit", kit, kit_error);
  finish_interrupted_install_at_start();
  std::string settings_error;
  if (!load_settings(settings, ini_path, settings_error) && !settings_error.empty()) {
    message = settings_error;
    message_is_error = true;
  }
  if (settings.installed && !is_regular_file(game_data_dir + "/sys/main.dol")) settings.installed = false;
  if (!settings.rom_path.empty()) {
    fill_path_buffer(path_buffer, settings.rom_path);
    if (settings.installed && !settings.rom_sha1.empty()) rebuild_remembered_result();
  }
}

void LauncherApp::finish_interrupted_install_at_start() {
  const InstallPaths paths = install_paths(game_data_dir, game_exe_target());
  // Nothing is touched (not even the lock file made) unless a replacement was
  // left half done, and nothing while another run may be doing one.
  if (!exists(paths.journal)) return;
  std::string error;
  if (task_lock_.try_lock(exe_dir, error) != platform::FolderLock::Result::Taken) return;
  if (!finish_interrupted_install(paths, error)) {
    message = error;
    message_is_error = true;
  }
  task_lock_.unlock();
}

bool LauncherApp::take_task_lock() {
  std::string error;
  switch (task_lock_.try_lock(exe_dir, error)) {
    case platform::FolderLock::Result::Taken: return true;
    case platform::FolderLock::Result::Busy: error = kFolderBusy; break;
    case platform::FolderLock::Result::Failed: break;
  }
  show_error(error);
  return false;
}

void LauncherApp::show_error(const std::string& text) {
  std::lock_guard<std::mutex> lock(state_mutex);
  message = text;
  message_is_error = true;
}

void LauncherApp::end_task(const std::string& text, bool is_error) {
  std::lock_guard<std::mutex> lock(state_mutex);
  message = text;
  message_is_error = is_error;
  task_lock_.unlock();
  task = TaskKind::None;
}

bool LauncherApp::save_settings_locked() {
  std::string error;
  if (save_settings(settings, ini_path, error)) return true;
  message = error;
  message_is_error = true;
  return false;
}

// The remembered disc's result from the stored digest, without hashing the
// image again.
void LauncherApp::rebuild_remembered_result() {
  std::string error;
  std::unique_ptr<gc::DiscImage> disc = gc::open_disc(settings.rom_path, error);
  if (!disc) return;
  result.header = disc->header;
  result.sha1 = settings.rom_sha1;
  result.status = gc::VerifyStatus::Unverified;
  for (const gc::KnownDump& dump : known_dumps) {
    if (dump.sha1 == settings.rom_sha1) {
      result.status = gc::VerifyStatus::Verified;
      result.label = dump.label;
    }
  }
  result.message = gc::status_name(result.status);
  has_result = true;
}

void LauncherApp::join_worker() {
  if (worker.joinable()) worker.join();
}

void LauncherApp::wait_for_task() { join_worker(); }

bool LauncherApp::wait_for_task_for(int milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (task.load() != TaskKind::None) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                               std::chrono::milliseconds(10)));
  }
  join_worker();
  return true;
}

bool LauncherApp::on_disc_progress(uint64_t done, uint64_t total) {
  progress_done = done;
  progress_total = total == 0 ? 1 : total;
  return !cancel_requested.load();
}

void LauncherApp::on_build_progress(const std::string& text, double fraction) {
  std::lock_guard<std::mutex> lock(state_mutex);
  step_text = text;
  double clamped = fraction > 0.0 ? (fraction < 1.0 ? fraction : 1.0) : 0.0;  // NaN counts as 0
  progress_done = static_cast<uint64_t>(clamped * 1000.0);
}

bool LauncherApp::disc_ok() {
  return has_result &&
         (result.status == gc::VerifyStatus::Unverified || result.status == gc::VerifyStatus::Verified);
}

bool LauncherApp::ready_locked() { return settings.installed && (game_exe_exists() || !kit_ok); }

bool LauncherApp::ready() {
  std::lock_guard<std::mutex> lock(state_mutex);
  return ready_locked();
}

std::string LauncherApp::game_exe_target() const {
  return exe_dir + "/TinLantern-Game" + platform::exe_suffix();
}

void LauncherApp::verify_path(const std::string& path) {
  if (task.load() != TaskKind::None || path.empty()) return;
  // Never cut: a path that does not fit the field is refused, not verified
  // in part.
  const std::string problem = path_problem(path);
  if (!problem.empty()) return show_error(problem);
  fill_path_buffer(path_buffer, path);
  start_verify();
}

void LauncherApp::start_verify() {
  join_worker();
  const std::string path = absolute_path(std::string(path_buffer, strnlen(path_buffer, sizeof(path_buffer))));
  const std::string problem = path.empty() ? std::string("No disc image given.") : path_problem(path);
  if (!problem.empty()) return show_error(problem);
  if (!take_task_lock()) return;
  {
    std::lock_guard<std::mutex> lock(state_mutex);
    has_result = false;
    message.clear();
  }
  cancel_requested = false;
  progress_done = 0;
  progress_total = 1;
  task = TaskKind::Verify;
  worker = std::thread([this, path] { verify_body(path); });
}

void LauncherApp::verify_body(const std::string& path) {
  gc::VerifyResult r =
      gc::verify_disc(path, known_dumps, [this](uint64_t done, uint64_t total) { return on_disc_progress(done, total); });
  std::lock_guard<std::mutex> lock(state_mutex);
  bool accepted = r.status == gc::VerifyStatus::Unverified || r.status == gc::VerifyStatus::Verified;
  result = r;
  has_result = true;
  message = r.message;
  message_is_error = !accepted;
  if (accepted) {
    bool same = settings.installed && settings.rom_sha1 == r.sha1;
    settings.rom_path = path;
    settings.game_id = r.header.id;
    if (!same) {
      settings.installed = false;
      settings.rom_sha1 = r.sha1;
    }
    save_settings_locked();
  }
  task_lock_.unlock();
  task = TaskKind::None;
}

// Progress, cancel request, message and step text cleared for an install or
// build about to start.
void LauncherApp::reset_for_install_task() {
  cancel_requested = false;
  progress_done = 0;
  progress_total = 1;
  std::lock_guard<std::mutex> lock(state_mutex);
  message.clear();
  step_text.clear();
}

void LauncherApp::start_install() {
  join_worker();
  if (!take_task_lock()) return;
  std::string image;
  bool copy_files = true;
  {
    std::lock_guard<std::mutex> lock(state_mutex);
    image = settings.rom_path;
    if (settings.installed && kit_ok) copy_files = game_exe_exists();
  }
  reset_for_install_task();
  task = copy_files ? TaskKind::Install : TaskKind::Build;
  worker = std::thread([this, image, copy_files] { install_body(image, copy_files); });
}

void LauncherApp::start_build() {
  if (task.load() != TaskKind::None || !kit_ok) return;
  {
    std::lock_guard<std::mutex> lock(state_mutex);
    if (!settings.installed) return;
  }
  join_worker();
  if (!take_task_lock()) return;
  reset_for_install_task();
  task = TaskKind::Build;
  worker = std::thread([this] { install_body(std::string(), false); });
}

void LauncherApp::install_body(const std::string& image, bool copy_files) {
  const std::string exe = game_exe_target();
  const InstallPaths paths = install_paths(game_data_dir, exe);
  const char* failed = copy_files ? "Install failed: " : "Building the game failed: ";
  // What a killed run left goes first: a half-done replacement is finished or
  // undone, stale copies and executables removed.
  std::string error;
  if (!finish_interrupted_install(paths, error) || !remove_install_leftovers(paths, error)) {
    end_task(failed + error, true);
    return;
  }
  // A failed or cancelled install leaves the previous pair alone and takes
  // its own pieces away again, unless a replacement could not be undone: its
  // journal and pieces then stay for the next start to finish the undoing.
  auto abandon = [&](const std::string& text) {
    std::string ignored;
    if (copy_files && !exists(paths.journal)) remove_install_leftovers(paths, ignored);
    end_task(text, true);
  };

  if (copy_files) {
    bool ok = false;
    if (std::unique_ptr<gc::DiscImage> disc = gc::open_disc(image, error)) {
      ok = gc::extract_disc(*disc, paths.data_new, error,
                            [this](uint64_t done, uint64_t total) { return on_disc_progress(done, total); });
    }
    if (!ok) return abandon("Install failed: " + error);
    if (!kit_ok) {
      if (!commit_install(paths, false, error)) return abandon("Install failed: " + error);
      std::lock_guard<std::mutex> lock(state_mutex);
      settings.installed = true;
      message = "Game data installed.";
      message_is_error = false;
      save_settings_locked();
      task_lock_.unlock();
      task = TaskKind::None;
      return;
    }
  }
  if (!kit_ok) {
    end_task("", false);
    return;
  }
  task = TaskKind::Build;
  progress_done = 0;
  progress_total = 1000;
  builder::GameBuilder game_builder;
  auto progress = [this](const std::string& text, double fraction) { on_build_progress(text, fraction); };
  bool built = game_builder.build_new(kit, copy_files ? paths.data_new : game_data_dir, exe, progress,
                                      cancel_requested, error);
  if (built && cancel_requested.load()) built = game_builder.fail(error, "cancelled");
  if (built) {
    // The new files and the executable built from them replace the old pair
    // together; a build alone replaces the executable in one step.
    const bool replaced =
        copy_files ? commit_install(paths, true, error) : builder::GameBuilder::replace_game(exe, error);
    if (!replaced) built = game_builder.fail(error, error);
  }
  if (!built) return abandon("Building the game failed: " + error);
  game_builder.finish(kit, exe, progress);
  std::lock_guard<std::mutex> lock(state_mutex);
  message = "The game was built on this PC. Press Play!";
  message_is_error = false;
  if (copy_files) {
    settings.installed = true;
    save_settings_locked();
  }
  task_lock_.unlock();
  task = TaskKind::None;
}

bool LauncherApp::is_enabled(MenuItem item) {
  bool idle = task.load() == TaskKind::None;
  switch (item) {
    case MenuItem::Play: return idle && ready();
    case MenuItem::SelectDisc: return idle;
    case MenuItem::Install: {
      if (!idle) return false;
      std::lock_guard<std::mutex> lock(state_mutex);
      return disc_ok() || (settings.installed && kit_ok);
    }
    case MenuItem::Fullscreen:
    case MenuItem::CloseOnLaunch:
    case MenuItem::Quit: return true;
  }
  return false;
}

void LauncherApp::activate(MenuItem item) {
  switch (item) {
    case MenuItem::Play: {
      if (task.load() != TaskKind::None) return;
      bool installed;
      {
        std::lock_guard<std::mutex> lock(state_mutex);
        installed = settings.installed;
      }
      if (installed && !(kit_ok && !game_exe_exists())) launch_game();
      return;
    }
    case MenuItem::SelectDisc:
      if (task.load() == TaskKind::None) browse_for_disc();
      return;
    case MenuItem::Install:
      if (is_enabled(MenuItem::Install)) start_install();
      return;
    case MenuItem::Fullscreen: {
      std::lock_guard<std::mutex> lock(state_mutex);
      settings.fullscreen = !settings.fullscreen;
      save_settings_locked();
      return;
    }
    case MenuItem::CloseOnLaunch: {
      std::lock_guard<std::mutex> lock(state_mutex);
      settings.close_on_launch = !settings.close_on_launch;
      save_settings_locked();
      return;
    }
    case MenuItem::Quit: quit_requested = true; return;
  }
}

}  // namespace launcher
