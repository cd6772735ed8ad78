// Putting a reinstalled game in place. The copied files (game_data.new) and
// the executable built from them (TinLantern-Game.new) replace the old pair
// together, and only once both exist: a failure, a cancel, a kill or a power
// cut at any moment leaves either the old pair or the new one, never an
// executable facing files it was not built from.
//
// The order, so that whatever reached the disk before a power cut is enough:
// every new file is flushed (and the folders holding them); the executable is
// staged under a temporary name beside the old one (a rename, or a flushed
// copy when it lies on another file system); a small journal file says that a
// replacement is under way, which temporary name commits it and which disc
// the new pair comes from; then the old files move aside, the new ones take
// their name, and the staged executable takes the old one's name (the
// commit), each rename followed by a flush of its folder. Only after the
// commit are the settings updated (launcher.ini: installed, from that disc),
// the old files removed and, last, the journal. The next start or install
// finishes (after the commit) or undoes (before it) what a killed run left
// (finish_interrupted_install).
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
  std::string settings;  // launcher.ini: says the new pair is installed once it counts
};

InstallPaths install_paths(const std::string& data_dir, const std::string& exe, const std::string& settings);

// One step of a replacement; false with `error` set when it failed.
struct SwapStep {
  std::function<bool(std::string& error)> run;
  bool commits = false;  // once this step is done, the new pair counts
};

// The steps that put data_new (and with `with_exe` exe_new) in place, in
// the order above. `disc_sha1` names the disc the new files were copied from;
// the settings record it as the installed one at the commit. Callers hold the
// installation folder's lock.
std::vector<SwapStep> swap_steps(const InstallPaths& paths, bool with_exe, const std::string& disc_sha1);

// Runs swap_steps. A step before the commit that fails undoes what was done
// (the old pair stays) and returns false with its error; with an
// executable, "cannot replace EXE (is the game still running?)" when the
// system refuses because the game runs. Steps after the commit only tidy up:
// their failures are left for the next start.
bool commit_install(const InstallPaths& paths, bool with_exe, const std::string& disc_sha1, std::string& error);

// Finishes (after the commit: the settings updated, the old files and the
// journal removed) or undoes (before it) a replacement whose journal is still
// there. A journal that cannot be read (empty, damaged, not a file, too
// large) is decided by the folders where they leave no doubt: no game_data
// but a complete game_data.old puts the old files back; game_data with no
// game_data.old (nothing was moved aside, or everything is done) or neither
// of them (a first install that moved nothing) keeps what is there. Then the
// journal goes and `note` says what was done. Otherwise false, with `error`
// naming the journal, the folders and what to do with them. False with
// `error` too when a rename fails (the journal stays, so the next start
// tries again).
bool finish_interrupted_install(const InstallPaths& paths, std::string& error, std::string& note);

// Removes what a failed, cancelled or killed install left beside the game:
// game_data.new, the executable's ".new" and its temporary copies,
// game_data.old and a half-written journal. Only once no journal is left
// (the staged executable is one of the temporary copies). False with
// "cannot remove …" when one stays.
bool remove_install_leftovers(const InstallPaths& paths, std::string& error);

}  // namespace launcher
