/*
 * Runs the tinlantern console commands on the same LauncherApp object the launcher's screen
 * drives. run_tinlantern answers help and version without touching the folder; for a known command
 * it builds a LauncherApp on `dir`, reports what that app's start left in its message, then
 * dispatches. Commands that do work start a task on the app (verify_path, activate, start_build)
 * and block in wait_for_task, which draws progress on io.err and turns io.interrupted into the
 * app's cancel flag. State shared with the task thread is read under state_mutex. Exit codes are 0
 * for success, 1 for failure and 2 for a bad command line, except that play returns the game's own
 * code.
 */
#include "tools/tinlantern/commands.h"

#include <mutex>
#include <optional>

#include "disc/verify.h"
#include "launcher/app.h"
#include "platform/path_text.h"
#include "platform/program.h"
#include "tl_version.h"
#include "tools/tinlantern/progress.h"

namespace {

using launcher::LauncherApp;
using launcher::MenuItem;
using launcher::TaskKind;

// Written to io.out with exit code 0 when help is asked for, and to io.err with exit code 2 on a
// usage error.
constexpr const char* kUsage =
    "usage: tinlantern <command> [arguments]\n"
    "commands:\n"
    "  verify <image>        check a disc image against the known good dumps and remember it\n"
    "  install [<image>]     copy the game's files out of the disc, then build the game\n"
    "  build                 build the game again from the installed files\n"
    "  play [--fullscreen]   start the built game and wait for it\n"
    "  status                what is set up in this folder\n"
    "  --version             the version of Tin Lantern\n"
    "Run \"tinlantern <command> --help\" for more about a command.\n";

// kHelp is also the list of known commands: run_tinlantern dispatches only a name found in it.
struct CommandHelp {
  const char* name;
  const char* text;
};

constexpr CommandHelp kHelp[] = {
    {"verify",
     "usage: tinlantern verify <image>\n"
     "Checks a disc image (.iso, .gcm, .ciso, .gcz, .wia, .rvz) against the list of known good\n"
     "dumps (known_dumps.txt) and remembers an accepted image in launcher.ini, as the launcher does.\n"},
    {"install",
     "usage: tinlantern install [<image>]\n"
     "Verifies the image (the remembered one when none is given), copies the game's files into\n"
     "game_data and builds the game when the build kit (build-kit/kit.ini) is present. An\n"
     "installed game whose executable is missing is only built. The installed game stays in\n"
     "place until the new files and the game built from them replace it together; nothing is\n"
     "replaced while the game runs.\n"},
    {"build",
     "usage: tinlantern build\n"
     "Builds the game executable from the installed game_data with the build kit. The previous\n"
     "executable stays in place until the new one is linked; nothing is replaced while the game\n"
     "runs.\n"},
    {"play",
     "usage: tinlantern play [--fullscreen]\n"
     "Starts the built game with the installed game data, waits for it and exits with its exit\n"
     "code. --fullscreen starts it in full screen this time (the launcher's setting is kept).\n"},
    {"status",
     "usage: tinlantern status\n"
     "Prints the remembered disc, its verification, whether the game is installed (and from\n"
     "which disc) and built, the build kit and its compiler, and the version of Tin Lantern,\n"
     "one line each; then what the start found and put right in the folder, if anything.\n"},
};

// Returns 2, the bad-command-line exit code, so callers can return it directly.
int usage_error(const ConsoleIo& io) {
  std::fputs(kUsage, io.err);
  return 2;
}

// Returns 1 so a caller can write `return fail(...)`.
int fail(const ConsoleIo& io, const std::string& message) {
  std::fprintf(io.err, "error: %s\n", message.c_str());
  return 1;
}

// The name of the step in progress and its units, as the launcher's screen
// shows them.
std::string step_label(LauncherApp& app, TaskKind task) {
  // Build reads step_text under state_mutex because the task thread rewrites it; an empty one
  // falls back to the generic label. None yields an empty string, but wait_for_task never draws a
  // None task.
  switch (task) {
    case TaskKind::Verify: return "Checking the disc image";
    case TaskKind::Install: return "Copying the game files";
    case TaskKind::Build: {
      std::lock_guard<std::mutex> lock(app.state_mutex);
      return app.step_text.empty() ? std::string("Building the game") : app.step_text;
    }
    case TaskKind::None: break;
  }
  return {};
}

// Waits for the running task, showing its progress; Ctrl-C asks it to stop
// through the launcher's cancel flag. Returns the task's final message and
// whether it is an error.
std::pair<std::string, bool> wait_for_task(LauncherApp& app, const ConsoleIo& io) {
  // Polls until the task ends rather than stopping at Ctrl-C, so the returned message is the
  // task's real outcome (done, failed or cancelled); an interrupt keeps re-setting the cancel flag
  // on each pass, which is harmless. Ticks where no task is set draw nothing. The message is read
  // under the lock only after the task has finished.
  ProgressView view(io.err, io.terminal);
  while (!app.wait_for_task_for(100)) {
    if (io.interrupted && io.interrupted->load()) app.cancel_requested = true;
    const TaskKind task = app.task.load();
    if (task == TaskKind::None) continue;
    view.update(step_label(app, task), app.progress_done.load(), app.progress_total.load());
  }
  view.finish();
  std::lock_guard<std::mutex> lock(app.state_mutex);
  return {app.message, app.message_is_error};
}

// Verifies `image` as the launcher's path field does and prints the result.
bool verify(LauncherApp& app, const std::string& image, const ConsoleIo& io) {
  // Starts a Verify task; on success the disc's id, title, format and sha1 are printed from
  // app.result, read under the lock because the task thread wrote it.
  app.verify_path(image);
  auto [message, is_error] = wait_for_task(app, io);
  if (is_error) {
    fail(io, message);
    return false;
  }
  std::lock_guard<std::mutex> lock(app.state_mutex);
  std::fprintf(io.out, "%s\n", message.c_str());
  std::fprintf(io.out, "disc: %s \"%s\" (%s)\n", app.result.header.id.c_str(), app.result.header.title.c_str(),
               app.result.format.c_str());
  std::fprintf(io.out, "sha1: %s\n", app.result.sha1.c_str());
  return true;
}

int command_verify(LauncherApp& app, const std::vector<std::string>& args, const ConsoleIo& io) {
  // Exactly one non-empty argument: the image path.
  if (args.size() != 1 || args[0].empty()) return usage_error(io);
  return verify(app, args[0], io) ? 0 : 1;
}

// Runs the task that activate/start_* started and reports its outcome.
int finish_task(LauncherApp& app, const ConsoleIo& io) {
  // Shared ending for install and build: the message goes to io.out on success, or after "error:"
  // on io.err with exit code 1.
  auto [message, is_error] = wait_for_task(app, io);
  if (is_error) return fail(io, message);
  std::fprintf(io.out, "%s\n", message.c_str());
  return 0;
}

int command_install(LauncherApp& app, const std::vector<std::string>& args, const ConsoleIo& io) {
  // Takes zero arguments or one non-empty image path.
  if (args.size() > 1 || (args.size() == 1 && args[0].empty())) return usage_error(io);
  // A given image is verified first; if that fails, nothing is installed and the exit code is 1.
  if (args.size() == 1) {
    if (!verify(app, args[0], io)) return 1;
  } else if (!app.is_enabled(MenuItem::Install)) {
    // The remembered image is checked again first, as the launcher asks for
    // after a restart.
    std::string remembered;
    {
      // rom_path is copied and the lock is released before verify, because verify waits in
      // wait_for_task, which locks state_mutex itself; holding the non-recursive mutex across that
      // call would deadlock.
      std::lock_guard<std::mutex> lock(app.state_mutex);
      remembered = app.settings.rom_path;
    }
    if (remembered.empty()) return fail(io, "no disc image given and none remembered (tinlantern install <image>)");
    if (!verify(app, remembered, io)) return 1;
  }
  // Even after a successful verification Install can still be disabled; that is reported as a
  // failure rather than started.
  if (!app.is_enabled(MenuItem::Install)) return fail(io, "there is nothing to install");
  app.activate(MenuItem::Install);
  const int code = finish_task(app, io);
  // Without a kit, a successful install only copies files; this says so, and the exit code stays
  // 0.
  if (code == 0 && !app.kit_ok) {
    std::fprintf(io.out, "No build kit next to tinlantern (%s/build-kit/kit.ini): the game was not built.\n",
                 app.exe_dir.c_str());
  }
  return code;
}

int command_build(LauncherApp& app, const std::vector<std::string>& args, const ConsoleIo& io) {
  if (!args.empty()) return usage_error(io);
  // The kit is checked before the installed flag, so a folder lacking both reports the missing
  // kit.
  if (!app.kit_ok) return fail(io, "no usable build kit in " + app.exe_dir + "/build-kit (kit.ini missing or incomplete)");
  {
    std::lock_guard<std::mutex> lock(app.state_mutex);
    if (!app.settings.installed) return fail(io, "the game is not installed (tinlantern install <image>)");
  }
  app.start_build();
  return finish_task(app, io);
}

int command_play(LauncherApp& app, const std::vector<std::string>& args, const ConsoleIo& io) {
  bool fullscreen = false;
  // Only --fullscreen is accepted, and repeating it is harmless; any other argument is a usage
  // error.
  for (const std::string& arg : args) {
    if (arg == "--fullscreen") {
      fullscreen = true;
    } else {
      return usage_error(io);
    }
  }
  {
    std::lock_guard<std::mutex> lock(app.state_mutex);
    if (!app.settings.installed) return fail(io, "the game is not installed (tinlantern install <image>)");
  }
  std::optional<std::string> exe = app.find_game_exe();
  if (!exe) {
    return fail(io, std::string("TinLantern-Game") + platform::exe_suffix() +
                        " was not found next to tinlantern (tinlantern build)");
  }
  std::vector<std::string> command = app.game_arguments(*exe);
  // --fullscreen is appended only when game_arguments did not already end with it, so it is never
  // passed twice.
  if (fullscreen && command.back() != "--fullscreen") command.push_back("--fullscreen");
  // Buffered text is written out before the game starts, so it is not held back until after the
  // game's own output.
  std::fflush(io.out);
  std::fflush(io.err);
  std::string error;
  const int code = platform::run_and_wait(command, app.exe_dir, error);
  // A negative code means the game could not be started; otherwise its exit code is passed through
  // unchanged.
  if (code < 0) return fail(io, "cannot start the game: " + error);
  return code;
}

int command_status(LauncherApp& app, const std::vector<std::string>& args, const ConsoleIo& io) {
  if (!args.empty()) return usage_error(io);
  // Paths as text a terminal shows: bytes that are not UTF-8 escaped. Each
  // lives until the end of the statement that prints it.
  std::string text;
  // Every call overwrites the one `text`, so each printf below uses shown at most once; two calls
  // in one statement would print the same string twice.
  auto shown = [&text](const std::string& path) {
    text = platform::display_path(path);
    return text.c_str();
  };
  // The lock is held for the whole report, so every line describes one consistent state;
  // installed_from_previous_disc_locked relies on the caller already holding it.
  std::lock_guard<std::mutex> lock(app.state_mutex);
  const launcher::LauncherSettings& s = app.settings;
  if (s.rom_path.empty()) {
    std::fprintf(io.out, "disc: none\n");
  } else if (app.has_result) {
    std::fprintf(io.out, "disc: %s (%s \"%s\")\n", shown(s.rom_path), app.result.header.id.c_str(),
                 app.result.header.title.c_str());
  } else {
    std::fprintf(io.out, "disc: %s\n", shown(s.rom_path));
  }
  // The order of preference is the result of a verification in this app, then a sha1 remembered in
  // the settings, then none.
  if (app.has_result) {
    const std::string label = app.result.label.empty() ? std::string() : ", " + app.result.label;
    std::fprintf(io.out, "verification: %s%s (sha1 %s)\n", app.result.message.c_str(), label.c_str(),
                 app.result.sha1.c_str());
  } else if (!s.rom_sha1.empty()) {
    std::fprintf(io.out, "verification: accepted earlier (sha1 %s); not installed from it yet\n", s.rom_sha1.c_str());
  } else {
    std::fprintf(io.out, "verification: none\n");
  }
  if (!s.installed) {
    std::fprintf(io.out, "installed: no\n");
  } else if (app.installed_from_previous_disc_locked()) {
    std::fprintf(io.out, "installed: %s (from the previous disc); install to replace it\n", shown(app.game_data_dir));
  } else {
    std::fprintf(io.out, "installed: %s\n", shown(app.game_data_dir));
  }
  std::optional<std::string> exe = app.find_game_exe();
  std::fprintf(io.out, "built: %s\n", exe ? shown(*exe) : "no");
  // There are three compiler cases: a compiler already in the kit, one the kit downloads at the
  // first build, or a configured one that is missing.
  if (app.kit_ok) {
    std::fprintf(io.out, "kit: %s\n", shown(app.kit.dir));
    if (app.kit.has_compiler()) {
      std::fprintf(io.out, "compiler: %s\n", shown(app.kit.compiler));
    } else if (app.kit_downloads_compiler()) {
      std::fprintf(io.out, "compiler: %s, downloaded at the first build (about %d MiB)\n",
                   app.kit.toolchain_name.c_str(), app.kit.toolchain_size_mb);
    } else {
      std::fprintf(io.out, "compiler: missing (%s)\n", shown(app.kit.compiler));
    }
  } else {
    std::fprintf(io.out, "kit: none (%s/build-kit/kit.ini missing or incomplete)\n", shown(app.exe_dir));
    std::fprintf(io.out, "compiler: none\n");
  }
  std::fputs("version: " TL_VERSION "\n", io.out);
  return 0;
}

// What the start found and did in the folder (a replacement a killed run left
// half done, finished or undone; a damaged journal), before the command.
// A command that goes on to install or build reports a problem itself.
int report_start(LauncherApp& app, const std::string& command, const ConsoleIo& io) {
  // The message is copied under the lock and printed after it is released.
  std::string text;
  bool is_error = false;
  {
    std::lock_guard<std::mutex> lock(app.state_mutex);
    text = app.message;
    is_error = app.message_is_error;
  }
  if (text.empty()) return 0;
  if (!is_error) {
    // A plain note belongs to status's own output, so it goes to io.out there and to io.err for
    // every other command.
    std::fprintf(command == "status" ? io.out : io.err, "note: %s\n", text.c_str());
    return 0;
  }
  // Install and build go on to report such a problem themselves, so it is not printed twice here.
  if (command == "install" || command == "build") return 0;
  // Only status labels it an error; the other commands print it as a warning and go on, because
  // their callers ignore this return value.
  std::fprintf(io.err, "%s: %s\n", command == "status" ? "error" : "warning", text.c_str());
  return 1;
}

}  // namespace

int run_tinlantern(const std::vector<std::string>& args, const std::string& dir, const ConsoleIo& io) {
  if (args.size() < 2) return usage_error(io);
  const std::string& command = args[1];
  // Help and version are answered before any LauncherApp exists, so they work in any folder.
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, io.out);
    return 0;
  }
  if (command == "--version") {
    std::fputs("tinlantern (" TL_PRODUCT_NAME ") " TL_VERSION "\n", io.out);
    return 0;
  }
  std::vector<std::string> rest(args.begin() + 2, args.end());
  for (const CommandHelp& help : kHelp) {
    if (command != help.name) continue;
    // `--help` or `-h` anywhere after a known command prints that command's help and exits with 0,
    // whatever the other arguments are.
    for (const std::string& arg : rest) {
      if (arg == "--help" || arg == "-h") {
        std::fputs(help.text, io.out);
        return 0;
      }
    }
    // Built only for a known command; the message it holds right after construction is what
    // report_start prints.
    LauncherApp app(dir);
    // Status prints the state first, then the start report, and exits with 1 when that report is
    // an error.
    if (command == "status") {
      // The state first, then what the start found.
      const int status = command_status(app, rest, io);
      if (status != 0) return status;
      return report_start(app, command, io);
    }
    report_start(app, command, io);
    if (command == "verify") return command_verify(app, rest, io);
    if (command == "install") return command_install(app, rest, io);
    if (command == "build") return command_build(app, rest, io);
    // kHelp names five commands and status returns above, so only play reaches here.
    return command_play(app, rest, io);
  }
  // An unknown command gets an error line followed by the usage text, with exit code 2.
  std::fprintf(io.err, "error: unknown command \"%s\"\n", command.c_str());
  return usage_error(io);
}
