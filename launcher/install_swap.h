// Putting a reinstalled game in place. The copied files (game_data.new) and
// the executable built from them (TinLantern-Game.new) replace the old pair
// together, and only once both exist: a failure, a cancel or a kill at any
// moment leaves either the old pair or the new one, never an executable
// facing files it was not built from.
//
// A small journal file says that a replacement is under way. While it
// exists, the moment the new executable takes the old one's name (one
// rename) is the moment the new pair counts; before it the old files can be
// put back. The next start or install finishes or undoes what a killed run
// left (finish_interrupted_install).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace launcher {

struct InstallPaths {
  std::string data;      // game_data: the installed files
  std::string data_new;  // game_data.new: the copy being made
  std::string data_old;  // game_data.old: the previous files while they are replaced
  std::string exe;       // the game executable
  std::string exe_new;   // exe + ".new": linked from data_new
  std::string journal;   // game_data.swap: present while a replacement is under way
};

InstallPaths install_paths(const std::string& data_dir, const std::string& exe);

// One step of a replacement; false with `error` set when it failed.
struct SwapStep {
  std::function<bool(std::string& error)> run;
  bool commits = false;  // once this step is done, the new pair counts
};

// The steps that put data_new (and with `with_exe` exe_new) in place, in
// order: the journal written, the old files aside, the new files in, the new
// executable over the old one, the journal removed, the old files removed.
// The journal records whether old files and an executable are part of it.
std::vector<SwapStep> swap_steps(const InstallPaths& paths, bool with_exe);

// Runs swap_steps. A step before the commit that fails undoes what was done
// (the old pair stays) and returns false with its error; with an
// executable, "cannot replace EXE (is the game still running?)" when the
// system refuses because the game runs. Steps after the commit only tidy up:
// their failures are left for the next install.
bool commit_install(const InstallPaths& paths, bool with_exe, std::string& error);

// Finishes (after the commit) or undoes (before it) a replacement whose
// journal is still there. Only renames: fast enough for a start. False with
// `error` when the journal cannot be read or a rename fails (the journal
// stays, so the next start tries again).
bool finish_interrupted_install(const InstallPaths& paths, std::string& error);

// Removes what a failed, cancelled or killed install left beside the game:
// game_data.new, the executable's ".new", game_data.old and a half-written
// journal. False with "cannot remove …" when one stays.
bool remove_install_leftovers(const InstallPaths& paths, std::string& error);

}  // namespace launcher
