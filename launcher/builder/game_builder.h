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

  // Translates game_data_dir/sys/main.dol, compiles, links and puts the game
  // executable at exe_path.
  bool build(const BuildKit& kit, const std::string& game_data_dir, const std::string& exe_path,
             const BuildProgressFn& progress, const std::atomic<bool>& cancel, std::string& error);
};

}  // namespace builder
