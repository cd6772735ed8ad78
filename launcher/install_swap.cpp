#include "launcher/install_swap.h"

#include <filesystem>
#include <system_error>

#include "launcher/builder/folders.h"
#include "launcher/builder/game_builder.h"
#include "platform/platform.h"
#include "platform/write_error.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// The journal is a few short lines.
constexpr uint64_t kJournalLimit = 4096;

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(platform::path_from_utf8(path), ec));
}

bool move(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  fs::rename(platform::path_from_utf8(from), platform::path_from_utf8(to), ec);
  if (!ec) return true;
  error = "cannot move " + from + " to " + to + " (" + ec.message() + ")";
  return false;
}

// The folder holding `path`, for flushing its entries.
std::string folder_of(const std::string& path) {
  return platform::path_to_utf8(platform::path_from_utf8(path).parent_path());
}

struct Journal {
  bool with_exe = false;
  bool had_data = false;
};

std::string journal_text(const Journal& journal) {
  return std::string("with_exe=") + (journal.with_exe ? "1" : "0") + "\nhad_data=" + (journal.had_data ? "1" : "0") +
         "\n";
}

bool read_journal(const std::string& path, Journal& journal, std::string& error) {
  std::string text;
  if (!platform::read_regular_file(path, kJournalLimit, text, error)) {
    if (error.empty()) error = "cannot read " + path;
    return false;
  }
  bool with_exe_seen = false;
  bool had_data_seen = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "with_exe=1" || line == "with_exe=0") {
      journal.with_exe = line.back() == '1';
      with_exe_seen = true;
    } else if (line == "had_data=1" || line == "had_data=0") {
      journal.had_data = line.back() == '1';
      had_data_seen = true;
    }
    start = end + 1;
  }
  if (with_exe_seen && had_data_seen) return true;
  error = "cannot read " + path + " (not a journal of this launcher)";
  return false;
}

bool remove_journal(const InstallPaths& paths, std::string& error) {
  std::error_code ec;
  fs::remove(platform::path_from_utf8(paths.journal), ec);
  if (ec) {
    error = "cannot remove " + paths.journal + " (" + ec.message() + ")";
    return false;
  }
  platform::sync_folder(folder_of(paths.journal));
  return true;
}

}  // namespace

InstallPaths install_paths(const std::string& data_dir, const std::string& exe) {
  return InstallPaths{data_dir, data_dir + ".new", data_dir + ".old", exe, exe + ".new", data_dir + ".swap"};
}

std::vector<SwapStep> swap_steps(const InstallPaths& paths, bool with_exe) {
  const Journal journal{with_exe, exists(paths.data)};
  std::vector<SwapStep> steps;
  steps.push_back({[paths, journal](std::string& error) {
    const std::error_code written = platform::write_file_replacing(paths.journal, journal_text(journal), true);
    if (!written) return true;
    error = platform::write_error_text(paths.journal, written);
    return false;
  }});
  if (journal.had_data) {
    steps.push_back({[paths](std::string& error) { return move(paths.data, paths.data_old, error); }});
  }
  // Without an executable, the new files taking the old ones' name is the
  // moment the new install counts.
  steps.push_back({[paths](std::string& error) {
    if (!move(paths.data_new, paths.data, error)) return false;
    platform::sync_folder(folder_of(paths.data));
    return true;
  }, !with_exe});
  if (with_exe) {
    steps.push_back({[paths](std::string& error) { return builder::GameBuilder::replace_game(paths.exe, error); }, true});
  }
  steps.push_back({[paths](std::string& error) { return remove_journal(paths, error); }});
  steps.push_back({[paths](std::string& error) { return builder::remove_tree(paths.data_old, &error); }});
  return steps;
}

bool commit_install(const InstallPaths& paths, bool with_exe, std::string& error) {
  // The journal's account of the state holds only from a clean start: the
  // new pair complete, nothing under the name the old files move to.
  if (!exists(paths.data_new) || (with_exe && !exists(paths.exe_new))) {
    error = "nothing to install: " + (exists(paths.data_new) ? paths.exe_new : paths.data_new) + " is missing";
    return false;
  }
  if (!builder::remove_tree(paths.data_old, &error)) return false;
  bool committed = false;
  for (const SwapStep& step : swap_steps(paths, with_exe)) {
    std::string step_error;
    if (step.run(step_error)) {
      committed = committed || step.commits;
      continue;
    }
    if (committed) return true;  // the new pair is in place; the rest is tidying up
    error = step_error;
    std::string undo_error;
    if (!finish_interrupted_install(paths, undo_error)) error += "; " + undo_error;
    return false;
  }
  return true;
}

bool finish_interrupted_install(const InstallPaths& paths, std::string& error) {
  if (!exists(paths.journal)) return true;
  Journal journal;
  if (!read_journal(paths.journal, journal, error)) return false;
  // The commit is one rename: the new executable (or, without one, the new
  // files) took the old name exactly when the ".new" name is gone.
  const bool committed = journal.with_exe ? !exists(paths.exe_new) : !exists(paths.data_new);
  if (!committed) {
    // Undone in the reverse order of the steps; each rename happens only
    // when the state shows that its step was done.
    const bool new_files_in = exists(paths.data) && !exists(paths.data_new) &&
                              (!journal.had_data || exists(paths.data_old));
    if (new_files_in && !move(paths.data, paths.data_new, error)) return false;
    if (journal.had_data && exists(paths.data_old) && !exists(paths.data) && !move(paths.data_old, paths.data, error))
      return false;
    platform::sync_folder(folder_of(paths.data));
  }
  return remove_journal(paths, error);
}

bool remove_install_leftovers(const InstallPaths& paths, std::string& error) {
  // (The journal's own temporary file too: a run killed while writing it.)
  return builder::remove_tree(paths.data_new, &error) && builder::remove_tree(paths.exe_new, &error) &&
         builder::remove_tree(paths.data_old, &error) && builder::remove_tree(paths.journal + ".new", &error);
}

}  // namespace launcher
