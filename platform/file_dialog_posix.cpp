// The open-file dialog on POSIX desktops: zenity, else kdialog, found on PATH
// and run with its answer read from its standard output.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/child_posix.h"
#include "platform/desktop.h"
#include "platform/exit_status.h"
#include "platform/spawn_posix.h"

namespace platform {
namespace {

using posix_child::errno_text;
using posix_child::wait_for;

// The first executable file named `name` in the folders of PATH; "" if none.
std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string folders = path;
  size_t start = 0;
  // The test is <= so that a trailing ':' still yields one last, empty folder to search.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    // An empty PATH entry means the current folder: "a::b" searches a, then ., then b.
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + name;
    struct stat st;
    // Only a regular file this process may execute counts; a folder or a non-executable file of
    // that name is skipped.
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
    start = end + 1;
  }
  return "";
}

// "*.iso;*.gcm" -> "*.iso *.gcm" (the choosers separate patterns by spaces).
std::string space_separated(const std::string& patterns) {
  std::string out = patterns;
  for (char& c : out)
    if (c == ';') c = ' ';
  return out;
}

// How a run ended: the chooser could not be started or waited for, it exited, or `cancel` stopped
// it.
enum class Ran { Failed, Finished, Cancelled };

// Runs a chooser with its standard output captured. Every 100 ms it looks at
// `cancel`: once set, the chooser is ended and waited for.
Ran run_capturing(const std::vector<std::string>& args, const std::atomic<bool>* cancel, std::string& output,
                  int& exit_code, std::string& error) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = "cannot start " + args[0] + " (" + errno_text(errno) + ")";
    return Ran::Failed;
  }
  posix::SpawnOptions options;
  options.output = fds[1];
  int err = 0;
  pid_t pid = posix::spawn(args, options, err);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    error = "cannot start " + args[0] + " (" + posix_child::start_error_text(err) + ")";
    return Ran::Failed;
  }
  char buffer[4096];
  bool cancelled = false;
  for (;;) {
    // Checked before each poll, so a cancel is seen within about 100 ms; SIGTERM asks the chooser
    // to end, and the wait below reaps it.
    if (cancel != nullptr && cancel->load()) {
      ::kill(pid, SIGTERM);
      cancelled = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int ready = ::poll(&p, 1, 100);
    // A timeout or an interrupted poll loops back to check `cancel` again; any other poll error
    // stops the reading.
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    if (ready < 0) break;
    ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  // After a cancel a failed wait is not reported, since the answer is dropped anyway.
  if (!wait_for(pid, exit_code) && !cancelled) {
    error = "cannot wait for " + args[0] + " (" + errno_text(errno) + ")";
    return Ran::Failed;
  }
  return cancelled ? Ran::Cancelled : Ran::Finished;
}

}  // namespace

std::string open_file_dialog(const std::string& title,
                             const std::vector<std::pair<std::string, std::string>>& filters, std::string& error,
                             const std::atomic<bool>* cancel) {
  error.clear();
  std::vector<std::string> args;
  // zenity is preferred; kdialog is looked for only when zenity is not on PATH.
  std::string chooser = find_on_path("zenity");
  if (!chooser.empty()) {
    args = {chooser, "--file-selection", "--title=" + title};
    // Each filter is one option: ("Disc images", "*.iso;*.gcm") gives --file-filter=Disc images |
    // *.iso *.gcm.
    for (const auto& [description, patterns] : filters)
      args.push_back("--file-filter=" + description + " | " + space_separated(patterns));
  } else {
    chooser = find_on_path("kdialog");
    if (chooser.empty()) {
      error = "No file chooser found (install zenity or kdialog); type the path into the field instead.";
      return "";
    }
    // kdialog takes every filter in one argument, one "patterns|description" line each, after the
    // starting folder.
    std::string filter_lines;
    for (const auto& [description, patterns] : filters) {
      if (!filter_lines.empty()) filter_lines += "\n";
      filter_lines += space_separated(patterns) + "|" + description;
    }
    const char* home = std::getenv("HOME");
    // The dialog opens in HOME when it is set and non-empty, else in the current folder.
    args = {chooser, "--title", title, "--getopenfilename", home && *home ? home : ".", filter_lines};
  }
  std::string output;
  int exit_code = 0;
  // A failure and a cancel both give an empty path; only a failure leaves `error` set.
  switch (run_capturing(args, cancel, output, exit_code, error)) {
    case Ran::Failed: return "";
    case Ran::Cancelled: return "";
    case Ran::Finished: break;
  }
  // Exit code 1 is taken as the user closing the chooser without a choice: empty path, no error.
  if (exit_code == 1) return "";  // the user cancelled
  if (exit_code != 0) {
    // A negative code is a signal that ended the chooser, so -9 is reported as "ended by signal
    // 9".
    const int signal = ending_signal(exit_code);
    error = "The file chooser " + chooser + " failed (" +
            (signal != 0 ? "ended by signal " + std::to_string(signal) : "exit code " + std::to_string(exit_code)) +
            "); type the path into the field instead.";
    return "";
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  // The chooser's trailing newline and carriage return are stripped, so what is left is the chosen
  // path alone.
  return output;
}

}  // namespace platform
