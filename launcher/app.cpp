#include "launcher/app.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "disc/disc_image.h"
#include "disc/extract.h"
#include "launcher/builder/folders.h"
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

using builder::exists;

// `path` made absolute against the current folder, so that it means the same
// to a later run started elsewhere; unchanged when that fails.
std::string absolute_path(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(platform::path_from_utf8(path), ec);
  return ec ? path : platform::path_to_utf8(absolute);
}

// A writer's temporary file of one of `paths` (all in `dir`) is there.
bool has_temp_files(const std::string& dir, const std::vector<std::string>& paths) {
  std::error_code ec;
  std::filesystem::directory_iterator it(platform::path_from_utf8(dir), ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const std::string name = platform::path_to_utf8(it->path().filename());
    for (const std::string& path : paths) {
      if (platform::is_temp_name_of(name, platform::path_to_utf8(platform::path_from_utf8(path).filename()))) return true;
    }
  }
  return false;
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
  const InstallPaths paths = install_paths(game_data_dir, game_exe_target(), ini_path);
  // Nothing is touched (not even the lock file made) unless a killed run left
  // something: a replacement half done, or a writer's temporary file. And
  // nothing while another run, or a game, may be using them.
  if (!exists(paths.journal) && !has_temp_files(exe_dir, {paths.exe, paths.journal, ini_path})) return;
  std::string error;
  const platform::FolderLock::Result taken = task_lock_.try_lock(exe_dir, error);
  if (taken == platform::FolderLock::Result::GameRunning && exists(paths.journal)) {
    message = "A replacement of the game was left unfinished (" + paths.journal +
              "); it is finished or undone at the next start or install once the game is closed.";
    message_is_error = false;
  }
  if (taken != platform::FolderLock::Result::Taken) return;
  std::string note;
  if (!finish_interrupted_install(paths, error, note)) {
    message = error;
    message_is_error = true;
  } else {
    // The staged executable is one of these: only once no journal names it.
    for (const std::string& path : {paths.exe, paths.journal, ini_path}) platform::remove_temps_beside(path);
    message = note;
    message_is_error = false;
  }
  task_lock_.unlock();
}

bool LauncherApp::take_task_lock(TaskKind kind) {
  using Result = platform::FolderLock::Result;
  std::string error;
  Result taken = task_lock_.try_lock(exe_dir, error);
  if (taken == Result::GameRunning && kind == TaskKind::Verify) taken = task_lock_.try_lock_shared(exe_dir, error);
  switch (taken) {
    case Result::Taken: return true;
    case Result::Busy: error = kFolderBusy; break;
    case Result::GameRunning: error = kGameRunning; break;
    case Result::Failed: break;
  }
  show_error(error);
  return false;
}

bool LauncherApp::installed_from_previous_disc_locked() const {
  return settings.installed && installed_disc_sha1(settings) != settings.rom_sha1;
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

void LauncherApp::reload_settings_locked() {
  LauncherSettings fresh;
  std::string error;
  if (!load_settings(fresh, ini_path, error)) return;
  settings = fresh;
  if (settings.installed && !is_regular_file(game_data_dir + "/sys/main.dol")) settings.installed = false;
}

bool LauncherApp::update_settings_locked(const std::function<void(LauncherSettings&)>& change) {
  platform::FolderLock moment;
  if (!task_lock_.held()) {
    std::string error;
    switch (moment.try_lock_shared(exe_dir, error)) {
      case platform::FolderLock::Result::Taken: break;
      case platform::FolderLock::Result::Busy:
      case platform::FolderLock::Result::GameRunning:
        if (!change) return false;  // nothing was to change: nothing to say
        message = std::string(kFolderBusy) + "; the setting was not changed";
        message_is_error = true;
        return false;
      case platform::FolderLock::Result::Failed:
        message = error;
        message_is_error = true;
        return false;
    }
  }
  reload_settings_locked();
  if (change) change(settings);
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
  if (!take_task_lock(TaskKind::Verify)) return;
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
    // The disc is remembered; what is installed stays installed, and from
    // the disc it came from, until an install replaces it.
    update_settings_locked([&](LauncherSettings& s) {
      const std::string installed_from = installed_disc_sha1(s);
      s.rom_path = path;
      s.game_id = r.header.id;
      s.rom_sha1 = r.sha1;
      s.installed_sha1 = installed_from == r.sha1 ? std::string() : installed_from;
    });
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
  if (!take_task_lock(TaskKind::Install)) return;
  std::string image;
  std::string disc_sha1;
  bool copy_files = true;
  {
    // What to install is what the settings say now, under the lock.
    std::lock_guard<std::mutex> lock(state_mutex);
    reload_settings_locked();
    image = settings.rom_path;
    disc_sha1 = settings.rom_sha1;
    // The installed files of the remembered disc are only built again when
    // their executable is missing; another disc's are replaced.
    if (settings.installed && kit_ok && !installed_from_previous_disc_locked()) copy_files = game_exe_exists();
  }
  reset_for_install_task();
  task = copy_files ? TaskKind::Install : TaskKind::Build;
  worker = std::thread([this, image, disc_sha1, copy_files] { install_body(image, disc_sha1, copy_files); });
}

void LauncherApp::start_build() {
  if (task.load() != TaskKind::None || !kit_ok) return;
  {
    std::lock_guard<std::mutex> lock(state_mutex);
    if (!settings.installed) return;
  }
  join_worker();
  if (!take_task_lock(TaskKind::Build)) return;
  reset_for_install_task();
  task = TaskKind::Build;
  worker = std::thread([this] { install_body(std::string(), std::string(), false); });
}

void LauncherApp::install_body(const std::string& image, const std::string& disc_sha1, bool copy_files) {
  const std::string exe = game_exe_target();
  const InstallPaths paths = install_paths(game_data_dir, exe, ini_path);
  const char* failed = copy_files ? "Install failed: " : "Building the game failed: ";
  // What a killed run left goes first: a half-done replacement is finished or
  // undone, stale copies and executables removed.
  std::string error;
  std::string note;
  if (!finish_interrupted_install(paths, error, note) || !remove_install_leftovers(paths, error)) {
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
      if (!commit_install(paths, false, disc_sha1, error)) return abandon("Install failed: " + error);
      std::lock_guard<std::mutex> lock(state_mutex);
      reload_settings_locked();  // the commit recorded the install
      message = "Game data installed.";
      message_is_error = false;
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
        copy_files ? commit_install(paths, true, disc_sha1, error) : builder::GameBuilder::replace_game(exe, error);
    if (!replaced) built = game_builder.fail(error, error);
  }
  if (!built) return abandon("Building the game failed: " + error);
  game_builder.finish(kit, exe, progress);
  std::lock_guard<std::mutex> lock(state_mutex);
  message = "The game was built on this PC. Press Play!";
  message_is_error = false;
  if (copy_files) reload_settings_locked();  // the commit recorded the install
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
    // Each toggle inverts the value shown (the one in memory) and keeps
    // what another run saved for everything else.
    case MenuItem::Fullscreen: {
      std::lock_guard<std::mutex> lock(state_mutex);
      const bool value = !settings.fullscreen;
      update_settings_locked([value](LauncherSettings& s) { s.fullscreen = value; });
      return;
    }
    case MenuItem::CloseOnLaunch: {
      std::lock_guard<std::mutex> lock(state_mutex);
      const bool value = !settings.close_on_launch;
      update_settings_locked([value](LauncherSettings& s) { s.close_on_launch = value; });
      return;
    }
    case MenuItem::Quit: quit_requested = true; return;
  }
}

}  // namespace launcher
