#include "launcher/install_swap.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "launcher/builder/folders.h"
#include "launcher/settings.h"
#include "platform/platform.h"
#include "platform/write_error.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

// The journal is a few short lines.
constexpr uint64_t kJournalLimit = 4096;

using builder::exists;

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(platform::path_from_utf8(path), ec));
}

// A game_data folder that a game can play from: its main.dol is there.
bool complete(const std::string& data) { return is_regular_file(data + "/sys/main.dol"); }

std::string folder_of(const std::string& path) {
  return platform::path_to_utf8(platform::path_from_utf8(path).parent_path());
}

std::string name_of(const std::string& path) {
  return platform::path_to_utf8(platform::path_from_utf8(path).filename());
}

bool move(const std::string& from, const std::string& to, std::string& error) {
  const std::error_code ec = platform::rename_path(from, to);
  if (!ec) return true;
  error = "cannot move " + from + " to " + to + " (" + ec.message() + ")";
  return false;
}

struct Journal {
  bool with_exe = false;
  bool had_data = false;
  std::string staged;       // file name beside the executable whose rename over it commits
  bool has_disc = false;    // the journal names the disc of the new pair
  std::string disc_sha1;    // that disc
};

std::string journal_text(const Journal& journal) {
  std::string text = std::string("with_exe=") + (journal.with_exe ? "1" : "0") + "\nhad_data=" +
                     (journal.had_data ? "1" : "0") + "\n";
  if (journal.with_exe) text += "staged=" + journal.staged + "\n";
  text += "installed_sha1=" + journal.disc_sha1 + "\n";
  return text;
}

// The journal's lines; false with `error` ("cannot read PATH (reason)") when
// it is not one this launcher wrote. A journal of an earlier launcher has no
// staged name (its commit was exe_new's rename) and no disc.
bool read_journal(const InstallPaths& paths, Journal& journal, std::string& error) {
  std::string text;
  std::string read_error;
  if (!is_regular_file(paths.journal)) {
    error = "cannot read " + paths.journal + " (not a regular file)";
    return false;
  }
  if (!platform::read_regular_file(paths.journal, kJournalLimit, text, read_error)) {
    if (read_error.rfind("cannot read ", 0) == 0) {
      error = read_error;
    } else if (read_error.find(" is larger than ") != std::string::npos) {
      error = "cannot read " + paths.journal + " (larger than " + std::to_string(kJournalLimit) + " bytes)";
    } else {
      error = "cannot read " + paths.journal + " (" + (read_error.empty() ? "it is gone" : read_error) + ")";
    }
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
    } else if (line.rfind("staged=", 0) == 0) {
      journal.staged = line.substr(7);
    } else if (line.rfind("installed_sha1=", 0) == 0) {
      journal.has_disc = true;
      journal.disc_sha1 = line.substr(15);
    }
    start = end + 1;
  }
  if (journal.with_exe && journal.staged.empty()) journal.staged = name_of(paths.exe_new);
  // A staged name is a plain name beside the executable, never a path.
  const bool staged_ok = !journal.with_exe || journal.staged == name_of(paths.exe_new) ||
                         platform::is_temp_name_of(journal.staged, name_of(paths.exe));
  if (with_exe_seen && had_data_seen && staged_ok) return true;
  error = "cannot read " + paths.journal + " (not a journal of this launcher)";
  return false;
}

bool remove_journal(const InstallPaths& paths, std::string& error) {
  if (!builder::remove_tree(paths.journal, &error)) return false;
  platform::sync_folder(folder_of(paths.journal));
  return true;
}

// The settings say the new pair is installed, from `disc_sha1` (the rest of
// the file as another run may just have saved it). The caller holds the
// folder's lock.
bool record_install(const InstallPaths& paths, const std::string& disc_sha1, std::string& error) {
  LauncherSettings settings;
  std::string read_error;
  if (!load_settings(settings, paths.settings, read_error) && !read_error.empty()) {
    error = read_error;
    return false;
  }
  settings.installed = true;
  settings.installed_sha1 = disc_sha1;
  if (settings.rom_sha1.empty()) settings.rom_sha1 = disc_sha1;
  return save_settings(settings, paths.settings, error);
}

// Copies the file `from` into `to` (an empty file of ours), flushed, and
// lets everyone run it.
bool copy_file_into(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  std::FILE* in = platform::open_regular_file(from, "rb", ec);
  if (!in) {
    error = "cannot read " + from + " (" + ec.message() + ")";
    return false;
  }
  std::FILE* out = platform::open_file_no_follow(to);
  if (!out) {
    std::fclose(in);
    error = "cannot write " + to;
    return false;
  }
  std::vector<char> buffer(1 << 16);
  size_t n;
  errno = 0;
  while ((n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0) {
    if (std::fwrite(buffer.data(), 1, n, out) != n) {
      ec = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
      break;
    }
  }
  if (!ec && std::ferror(in)) ec = std::make_error_code(std::errc::io_error);
  if (!ec) ec = platform::sync_file(out);
  if (std::fclose(out) != 0 && !ec) ec = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
  std::fclose(in);
  if (!ec && !platform::set_executable(to)) ec = std::make_error_code(std::errc::operation_not_permitted);
  if (!ec) return true;
  error = platform::write_error_text(to, ec);
  return false;
}

// The new executable under a temporary name of its own beside the old one:
// a rename, or (from another file system) a flushed copy.
bool stage_exe(const InstallPaths& paths, std::string& staged, std::string& error) {
  std::error_code ec;
  std::string temp;
  std::FILE* reserved = platform::create_temp_beside(paths.exe, temp, ec);
  if (!reserved) {
    error = platform::write_error_text(paths.exe + ".tmp…", ec);
    return false;
  }
  std::fclose(reserved);
  if (platform::rename_path(paths.exe_new, temp) && !copy_file_into(paths.exe_new, temp, error)) {
    std::error_code ignored;
    fs::remove(platform::path_from_utf8(temp), ignored);
    return false;
  }
  staged = name_of(temp);
  return true;
}

std::string staged_path(const InstallPaths& paths, const std::string& staged) {
  return folder_of(paths.exe) + "/" + staged;
}

bool commit_exe(const InstallPaths& paths, const std::string& staged, std::string& error) {
  const std::error_code ec = platform::rename_path(staged_path(paths, staged), paths.exe);
  if (!ec) return true;
  // A running executable cannot be replaced on Windows: access denied, or a
  // sharing violation while it starts or ends.
  const bool in_use = ec == std::errc::permission_denied || ec == std::errc::device_or_resource_busy ||
                      ec == std::errc::text_file_busy;
  error = in_use ? "cannot replace " + paths.exe + " (is the game still running?)"
                 : "cannot create " + paths.exe + ": " + ec.message();
  return false;
}

// What the folders say when the journal cannot: "" with `note` set when they
// leave no doubt (and the old files are back where needed), else the advice.
std::string decide_by_folders(const InstallPaths& paths, const std::string& why, std::string& note, bool& ok) {
  const bool data = exists(paths.data);
  const bool old = exists(paths.data_old);
  const std::string data_name = name_of(paths.data);
  const std::string old_name = name_of(paths.data_old);
  ok = false;
  if (!data && old && complete(paths.data_old)) {
    // The old files were moved aside and the new ones had not taken their
    // name: the commit, which comes after that, cannot have happened.
    std::string error;
    if (!move(paths.data_old, paths.data, error)) return error;
    note = why + "; the previous game's files were put back from " + paths.data_old + " into " + paths.data + ".";
    ok = true;
    return {};
  }
  if (data && !old) {
    // Nothing was moved aside yet, or the replacement is done: the pair in
    // place is whole.
    note = why + "; " + paths.data + " was kept as it is.";
    ok = true;
    return {};
  }
  if (!data && !old) {
    note = why + "; no game was in place and none was moved.";
    ok = true;
    return {};
  }
  const std::string exe_name = name_of(paths.exe);
  if (data && old) {
    return why + ", and both " + data_name + " (the new files) and " + old_name +
           " (the previous ones) exist, so it is not clear which " + exe_name + " was built from. If a file " +
           exe_name + ".tmp… lies beside " + exe_name + ", the reinstall did not finish: remove " + data_name +
           " and rename " + old_name + " to " + data_name + "; otherwise remove " + old_name + ". Then remove " +
           paths.journal + ".";
  }
  return why + ", " + data_name + " is missing and " + old_name + " has no sys/main.dol. Rename " + old_name +
         " to " + data_name + " if it holds the game, or remove it and " + paths.journal + " and install again.";
}

}  // namespace

InstallPaths install_paths(const std::string& data_dir, const std::string& exe, const std::string& settings) {
  return InstallPaths{data_dir, data_dir + ".new", data_dir + ".old", exe, exe + ".new", data_dir + ".swap", settings};
}

std::vector<SwapStep> swap_steps(const InstallPaths& paths, bool with_exe, const std::string& disc_sha1) {
  auto journal = std::make_shared<Journal>();
  journal->with_exe = with_exe;
  journal->had_data = exists(paths.data);
  journal->has_disc = true;
  journal->disc_sha1 = disc_sha1;
  std::vector<SwapStep> steps;
  // Every new file on the disk before anything names it.
  steps.push_back({[paths, with_exe](std::string& error) {
    std::error_code ec = platform::sync_tree(paths.data_new);
    if (!ec && with_exe) ec = platform::sync_path(paths.exe_new);
    if (!ec) {
      platform::sync_folder(folder_of(paths.data_new));
      return true;
    }
    error = "cannot write the new files to the disk: " + paths.data_new + " (" + platform::write_error_reason(ec) + ")";
    return false;
  }});
  if (with_exe) {
    steps.push_back({[paths, journal](std::string& error) { return stage_exe(paths, journal->staged, error); }});
  }
  steps.push_back({[paths, journal](std::string& error) {
    const std::error_code written = platform::write_file_replacing(paths.journal, journal_text(*journal), true);
    if (!written) return true;
    error = platform::write_error_text(paths.journal, written);
    // No journal, nothing moved: the staged executable goes back to its name.
    std::string ignored;
    if (journal->with_exe) move(staged_path(paths, journal->staged), paths.exe_new, ignored);
    return false;
  }});
  if (journal->had_data) {
    steps.push_back({[paths](std::string& error) { return move(paths.data, paths.data_old, error); }});
  }
  // Without an executable, the new files taking the old ones' name is the
  // moment the new install counts.
  steps.push_back({[paths](std::string& error) { return move(paths.data_new, paths.data, error); }, !with_exe});
  if (with_exe) {
    steps.push_back(
        {[paths, journal](std::string& error) { return commit_exe(paths, journal->staged, error); }, true});
  }
  steps.push_back({[paths, disc_sha1](std::string& error) { return record_install(paths, disc_sha1, error); }});
  steps.push_back({[paths](std::string& error) {
    if (!builder::remove_tree(paths.data_old, &error)) return false;
    platform::sync_folder(folder_of(paths.data_old));
    return true;
  }});
  steps.push_back({[paths](std::string& error) { return remove_journal(paths, error); }});
  return steps;
}

bool commit_install(const InstallPaths& paths, bool with_exe, const std::string& disc_sha1, std::string& error) {
  // The journal's account of the state holds only from a clean start: the
  // new pair complete, nothing under the name the old files move to.
  if (!exists(paths.data_new) || (with_exe && !exists(paths.exe_new))) {
    error = "nothing to install: " + (exists(paths.data_new) ? paths.exe_new : paths.data_new) + " is missing";
    return false;
  }
  if (!builder::remove_tree(paths.data_old, &error)) return false;
  bool committed = false;
  for (const SwapStep& step : swap_steps(paths, with_exe, disc_sha1)) {
    std::string step_error;
    if (step.run(step_error)) {
      committed = committed || step.commits;
      continue;
    }
    if (committed) {
      // The new pair is in place; the journal stays for the next start to
      // finish the rest (the settings among it).
      return true;
    }
    error = step_error;
    std::string undo_error;
    std::string note;
    if (!finish_interrupted_install(paths, undo_error, note)) error += "; " + undo_error;
    return false;
  }
  return true;
}

bool finish_interrupted_install(const InstallPaths& paths, std::string& error, std::string& note) {
  note.clear();
  if (!exists(paths.journal)) return true;
  Journal journal;
  std::string read_error;
  if (!read_journal(paths, journal, read_error)) {
    bool ok = false;
    const std::string advice = decide_by_folders(paths, "the install journal is damaged: " + read_error, note, ok);
    if (!ok) {
      error = advice;
      return false;
    }
    return remove_journal(paths, error);
  }
  // The commit is one rename: the staged executable (or, without one, the
  // new files) took the old name exactly when its own name is gone.
  const bool committed = journal.with_exe ? !exists(staged_path(paths, journal.staged)) : !exists(paths.data_new);
  if (committed) {
    if (journal.has_disc && !record_install(paths, journal.disc_sha1, error)) return false;
    if (!builder::remove_tree(paths.data_old, &error)) return false;
  } else {
    // Undone in the reverse order of the steps; each rename happens only
    // when the state shows that its step was done.
    const bool new_files_in = exists(paths.data) && !exists(paths.data_new) &&
                              (!journal.had_data || exists(paths.data_old));
    if (new_files_in && !move(paths.data, paths.data_new, error)) return false;
    if (journal.had_data && exists(paths.data_old) && !exists(paths.data) && !move(paths.data_old, paths.data, error))
      return false;
    // The staged executable goes back to its ".new" name (a later install
    // removes it with the other pieces).
    if (journal.with_exe && journal.staged != name_of(paths.exe_new) && !exists(paths.exe_new)) {
      std::string ignored;
      move(staged_path(paths, journal.staged), paths.exe_new, ignored);
    }
  }
  return remove_journal(paths, error);
}

bool remove_install_leftovers(const InstallPaths& paths, std::string& error) {
  if (exists(paths.journal)) {
    error = "cannot tidy up beside " + paths.exe + ": " + paths.journal + " is still there";
    return false;
  }
  // The temporary files of killed writers too (and the names earlier
  // launchers gave them).
  for (const std::string& path : {paths.exe, paths.journal}) {
    const std::error_code ec = platform::remove_temps_beside(path);
    if (ec) {
      error = "cannot remove the temporary files beside " + path + " (" + ec.message() + ")";
      return false;
    }
  }
  return builder::remove_tree(paths.data_new, &error) && builder::remove_tree(paths.exe_new, &error) &&
         builder::remove_tree(paths.data_old, &error) && builder::remove_tree(paths.journal + ".new", &error);
}

}  // namespace launcher
