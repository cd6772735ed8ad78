// The desktop on POSIX systems: /proc for the program's own path, zenity or
// kdialog as the open-file dialog, fork/exec for the game.
#include "platform/desktop.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

// The argv array for exec: pointers into `args`, then null.
std::vector<char*> exec_argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return argv;
}

bool bad_arguments(const std::vector<std::string>& args, std::string& error) {
  if (args.empty() || args[0].empty()) {
    error = "no program given";
    return true;
  }
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) {
      error = "cannot start " + args[0] + " (an argument contains a zero byte)";
      return true;
    }
  }
  return false;
}

// The first executable file named `name` in the folders of PATH; "" if none.
std::string find_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return "";
  std::string folders = path;
  size_t start = 0;
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    if (folder.empty()) folder = ".";
    std::string candidate = folder + "/" + name;
    struct stat st;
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

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return exit_code_of(status);
}

// Runs a chooser with its standard output captured; false when it could not
// be started.
bool run_capturing(const std::vector<std::string>& args, std::string& output, int& exit_code, std::string& error) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = "cannot start " + args[0] + " (" + errno_text(errno) + ")";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  std::vector<char*> argv = exec_argv(args);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    error = "cannot start " + args[0] + " (" + errno_text(rc) + ")";
    return false;
  }
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fds[0], buffer, sizeof(buffer));
    if (n > 0) {
      output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  exit_code = wait_for(pid);
  return true;
}

}  // namespace

const char* exe_suffix() { return ""; }

std::string exe_dir() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return ".";
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      break;
    }
    path.resize(path.size() * 2);
  }
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string open_file_dialog(const std::string& title,
                             const std::vector<std::pair<std::string, std::string>>& filters, std::string& error) {
  error.clear();
  std::vector<std::string> args;
  std::string chooser = find_on_path("zenity");
  if (!chooser.empty()) {
    args = {chooser, "--file-selection", "--title=" + title};
    for (const auto& [description, patterns] : filters)
      args.push_back("--file-filter=" + description + " | " + space_separated(patterns));
  } else {
    chooser = find_on_path("kdialog");
    if (chooser.empty()) {
      error = "No file chooser found (install zenity or kdialog); type the path into the field instead.";
      return "";
    }
    std::string filter_lines;
    for (const auto& [description, patterns] : filters) {
      if (!filter_lines.empty()) filter_lines += "\n";
      filter_lines += space_separated(patterns) + "|" + description;
    }
    const char* home = std::getenv("HOME");
    args = {chooser, "--title", title, "--getopenfilename", home && *home ? home : ".", filter_lines};
  }
  std::string output;
  int exit_code = 0;
  if (!run_capturing(args, output, exit_code, error)) return "";
  if (exit_code == 1) return "";  // the user cancelled
  if (exit_code != 0) {
    error = "The file chooser " + chooser + " failed (exit code " + std::to_string(exit_code) +
            "); type the path into the field instead.";
    return "";
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

bool start_detached(const std::vector<std::string>& args, const std::string& work_dir, std::string& error) {
  if (bad_arguments(args, error)) return false;
  // Everything exec needs is prepared before forking: between fork and exec
  // only async-signal-safe calls are made.
  std::vector<char*> argv = exec_argv(args);
  const char* program = args[0].c_str();
  const char* dir = work_dir.empty() ? nullptr : work_dir.c_str();
  // The grandchild reports a failed chdir or exec as an errno over this
  // pipe; a successful exec closes it (close-on-exec) without a word.
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    error = "cannot start " + args[0] + " (" + errno_text(errno) + ")";
    return false;
  }
  pid_t child = ::fork();
  if (child < 0) {
    int err = errno;
    ::close(fds[0]);
    ::close(fds[1]);
    error = "cannot start " + args[0] + " (" + errno_text(err) + ")";
    return false;
  }
  if (child == 0) {
    // Intermediate child: a session of its own, then the game as its child,
    // and out at once, so the game is adopted by init and never a zombie of
    // ours.
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // No descriptor of the launcher's but the standard ones and the report
    // pipe reaches the game.
    if (fds[1] > 3) ::close_range(3, static_cast<unsigned>(fds[1] - 1), 0);
    ::close_range(static_cast<unsigned>(fds[1] + 1), ~0u, 0);
    int err = 0;
    if (dir && ::chdir(dir) != 0) {
      err = errno;
    } else {
      ::execv(program, argv.data());
      err = errno;
    }
    ssize_t ignored = ::write(fds[1], &err, sizeof(err));
    (void)ignored;
    _exit(127);
  }
  ::close(fds[1]);
  int intermediate = wait_for(child);
  int err = 0;
  ssize_t n;
  do {
    n = ::read(fds[0], &err, sizeof(err));
  } while (n < 0 && errno == EINTR);
  ::close(fds[0]);
  if (n == static_cast<ssize_t>(sizeof(err))) {
    error = "cannot start " + args[0] + " (" + errno_text(err) + ")";
    return false;
  }
  if (intermediate != 0) {
    error = "cannot start " + args[0] + " (fork failed)";
    return false;
  }
  return true;
}

int run_and_wait(const std::vector<std::string>& args, const std::string& work_dir, std::string& error) {
  if (bad_arguments(args, error)) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!work_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());
  std::vector<char*> argv = exec_argv(args);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    error = "cannot start " + args[0] + " (" + errno_text(rc) + ")";
    return -1;
  }
  int code = wait_for(pid);
  if (code < 0) error = "cannot wait for " + args[0] + " (" + errno_text(errno) + ")";
  return code;
}

}  // namespace platform
