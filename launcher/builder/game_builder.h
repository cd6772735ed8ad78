// The game builder: toolchain, recompiler, parallel compile, link, replace.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "launcher/builder/kit.h"

namespace builder {

// (step text, fraction 0..1 of the current phase). Must be set.
using BuildProgressFn = std::function<void(const std::string& text, double fraction)>;

class GameBuilder {
 public:
  std::string log_path;

  // Appends "[HH:MM:SS] text" to the build log (nothing while log_path is
  // empty or the file cannot be opened).
  void log(const std::string& text) const;

  // Runs args[0] to its end, output appended to `out_log`; true only for exit
  // code 0. Errors: start errors, "exit code N", "cancelled".
  bool run(const std::vector<std::string>& args, const std::string& work_dir, const std::string& out_log,
           const std::atomic<bool>& cancel, std::string& error);

  // Makes sure kit.compiler exists: download, check, unpack when needed.
  bool get_toolchain(const BuildKit& kit, const BuildProgressFn& progress, const std::atomic<bool>& cancel,
                     std::string& error);

  // Translates game_data_dir/sys/main.dol, compiles exactly the sources this
  // run of the recompiler wrote and links them into exe_path + ".new", which
  // is checked: every object and the linked file exist. Nothing is replaced.
  // Every failure is logged ("error: " + the text).
  bool build_new(const BuildKit& kit, const std::string& game_data_dir, const std::string& exe_path,
                 const BuildProgressFn& progress, const std::atomic<bool>& cancel, std::string& error);

  // Puts exe_path + ".new" in place of exe_path in one step. On failure the
  // previous executable and the new one beside it stay: "cannot replace EXE
  // (is the game still running?)" when the system refuses because the
  // executable is in use, else "cannot create EXE: reason".
  static bool replace_game(const std::string& exe_path, std::string& error);

  // Once the new executable is in place: the build's work folders removed,
  // "done: " logged and ("Done", 1) reported.
  void finish(const BuildKit& kit, const std::string& exe_path, const BuildProgressFn& progress);

  // build_new, replace_game and finish: the game executable at exe_path.
  bool build(const BuildKit& kit, const std::string& game_data_dir, const std::string& exe_path,
             const BuildProgressFn& progress, const std::atomic<bool>& cancel, std::string& error);

  // Sets `error` to `text`, logs it with "error: " in front, returns false.
  bool fail(std::string& error, const std::string& text) const;
};

}  // namespace builder
