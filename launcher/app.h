// LauncherApp: everything the launcher knows, the one background worker that
// verifies, installs and builds, and the actions of the menu. Headless: the
// window (main.cpp) and the screen (screen.cpp) sit on top of it, and so does
// the console front end.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "disc/verify.h"
#include "launcher/builder/kit.h"
#include "launcher/settings.h"
#include "platform/folder_lock.h"

namespace launcher {

enum class TaskKind : int32_t { None = 0, Verify = 1, Install = 2, Build = 3 };

enum class MenuItem : int32_t { Play = 0, SelectDisc = 1, Install = 2, Fullscreen = 3, CloseOnLaunch = 4, Quit = 5 };
inline constexpr int kMenuItemCount = 6;

class LauncherApp {
 public:
  // Finds its folder from the running executable.
  LauncherApp();
  // The same on an explicit folder laid out like an installation (tests,
  // and front ends that know where they live).
  explicit LauncherApp(const std::string& dir);
  ~LauncherApp();
  LauncherApp(const LauncherApp&) = delete;
  LauncherApp& operator=(const LauncherApp&) = delete;

  // Puts `path` in the path field and verifies it, made absolute against the
  // current folder (the field keeps the text as given; the absolute path is
  // what is remembered). Refused with an error message, before anything
  // starts: a path longer than the field holds, one with a line break or a
  // NUL (it could not be remembered), and any task while another Tin Lantern
  // task runs in this folder.
  void verify_path(const std::string& path);
  void start_verify();
  // Copies the remembered image's files into game_data.new, builds the game
  // from them into the executable's ".new", and only when both succeeded
  // puts the pair in place of the old one (launcher/install_swap.h); a
  // failure or cancel leaves the previous game and `installed` as they were.
  void start_install();
  // Builds the installed game again, whether or not an executable exists (the
  // console front end's build command): a Build task as the second half of
  // an install. Does nothing while a task runs, without a build kit, or when
  // the game is not installed.
  void start_build();
  bool is_enabled(MenuItem item);
  void activate(MenuItem item);

  // A file dropped on the window (or named by a front end): verified.
  void on_file_dropped(const std::string& path);
  // The screen's per-frame drawing (screen.cpp; not part of the headless core).
  void draw_frame();

  // installed, and (the game executable exists or there is no build kit).
  // ready() takes state_mutex itself; ready_locked() and disc_ok() expect the
  // caller to hold it.
  bool ready();
  bool ready_locked();
  bool disc_ok();  // caller holds state_mutex
  // The build kit fetches a compiler toolchain (a kit whose toolchain_url is
  // empty uses a compiler already on the system and downloads nothing).
  bool kit_downloads_compiler() const { return kit_ok && !kit.toolchain_url.empty(); }
  // The first game executable name found next to the launcher.
  std::optional<std::string> find_game_exe() const;
  bool game_exe_exists() const { return find_game_exe().has_value(); }
  // Starts the built game detached (and ends the launcher when
  // close_on_launch is set).
  void launch_game();
  // The game's command line: exe, "--data", game_data_dir [, "--fullscreen"].
  std::vector<std::string> game_arguments(const std::string& exe) const;
  // Select Disc / Browse: opens the front end's disc chooser
  // (open_disc_chooser, set by the window) with the dialog's title. The
  // chooser runs beside the frame loop and its answer comes back through
  // disc_chosen on the main thread. Nothing happens without a chooser, while
  // one is open or while a task runs.
  void browse_for_disc();
  // The chooser's answer: a path goes to verify_path, "" (cancelled) changes
  // nothing, and a non-empty `error` (no chooser could be shown) becomes the
  // message in the error colour.
  void disc_chosen(const std::string& path, const std::string& error);
  // Opens the chooser with a title; false when it cannot be opened (then no
  // answer follows).
  std::function<bool(const std::string& title)> open_disc_chooser;
  // A chooser is open: the screen disables the menu and the path row.
  bool choosing_disc = false;
  // Where a build puts the game executable (exe_dir + "/TinLantern-Game" +
  // the platform's executable suffix).
  std::string game_exe_target() const;
  // Blocks until the worker (if any) has finished its task.
  void wait_for_task();
  // Waits at most `milliseconds` for the running task to end; true (and the
  // worker joined) when nothing runs any more.
  bool wait_for_task_for(int milliseconds);

  // The progress callbacks handed to the disc library (bytes) and to the
  // builder (a fraction, stored as thousandths).
  bool on_disc_progress(uint64_t done, uint64_t total);
  void on_build_progress(const std::string& text, double fraction);

  // The path field's size: at most 1023 bytes of text and the ending zero.
  static constexpr size_t kPathFieldSize = 1024;
  static constexpr const char* kFolderBusy = "another Tin Lantern task is running in this folder";
  static constexpr const char* kGameRunning = "the game is running; close it first";
  static constexpr const char* kFromPreviousDisc = "Installed (from the previous disc); install to replace it";

  // The installed files came from another disc than the remembered one (a
  // different disc was verified since): they stay installed and playable
  // until an install replaces them. Caller holds state_mutex.
  bool installed_from_previous_disc_locked() const;

  std::string exe_dir;
  std::string ini_path;
  std::string game_data_dir;
  bool kit_ok = false;
  builder::BuildKit kit;
  std::string step_text;
  LauncherSettings settings;
  std::vector<gc::KnownDump> known_dumps;
  std::thread worker;
  std::atomic<TaskKind> task{TaskKind::None};
  std::atomic<uint64_t> progress_done{0};
  std::atomic<uint64_t> progress_total{1};
  std::atomic<bool> cancel_requested{false};
  std::mutex state_mutex;
  bool has_result = false;
  gc::VerifyResult result;
  std::string message;
  bool message_is_error = false;
  char path_buffer[kPathFieldSize] = {};
  bool quit_requested = false;
  int32_t focus = static_cast<int32_t>(MenuItem::SelectDisc);
  float anim_time = 0.0f;

 private:
  void construct();
  void rebuild_remembered_result();
  void verify_body(const std::string& path);
  void install_body(const std::string& image, const std::string& disc_sha1, bool copy_files);
  void join_worker();
  void reset_for_install_task();
  // The installation folder's lock for the task about to start; false (the
  // reason in `message`) when another run holds it, or when the game runs
  // (kGameRunning). A verification, which leaves the game's files alone,
  // runs beside the game under the lock taken shared.
  bool take_task_lock(TaskKind kind);
  // `text` as the message line, in the error colour.
  void show_error(const std::string& text);
  // The worker's last change: the outcome, the lock released, task None.
  void end_task(const std::string& text, bool is_error);
  // Every change of launcher.ini: under the folder's lock (this run's task
  // lock while a task runs, else the lock taken shared for the moment, which
  // a running game allows and another run's task does not), the file is read
  // again, `change` (may be empty) applied to what it holds, and the whole
  // record written. So a value another run saved (installed, the disc) is
  // never overwritten with an old one (an empty `change` rewrites the file
  // as it is, and quietly not at all while another run's task holds the
  // lock). Caller holds state_mutex. On failure
  // the reason becomes the error message: another run's task holds the lock
  // (nothing changed), or the write failed (the record keeps the change in
  // memory).
  bool update_settings_locked(const std::function<void(LauncherSettings&)>& change);
  // `settings` = launcher.ini as it is now (kept as it is in memory when the
  // file is missing or unreadable). Caller holds state_mutex and the lock.
  void reload_settings_locked();
  // Startup: a replacement of the game that a killed run left half done is
  // finished or undone, when no other run is at work in the folder.
  void finish_interrupted_install_at_start();

  platform::FolderLock task_lock_;  // held from a task's start to its end
};

}  // namespace launcher
