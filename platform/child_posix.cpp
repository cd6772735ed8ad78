/*
 * Helpers for starting and waiting on child processes under POSIX: start_error_text turns an errno
 * from a failed start into words, bad_arguments checks the argument list before exec, and wait_for
 * with exit_code_of turns a wait status into one exit code.
 */
#include "platform/child_posix.h"

#include <errno.h>
#include <sys/wait.h>

#include <cstring>

namespace platform::posix_child {

std::string errno_text(int err) { return std::strerror(err); }

std::string start_error_text(int err) {
  // The sign marks the working folder; the rest is worded as for the program: -ENOENT gives
  // "working folder: no such file".
  if (err < 0) return "working folder: " + start_error_text(-err);
  static const struct {
    int err;
    const char* words;
  } kWords[] = {
      {EACCES, "permission denied"},
      {EPERM, "permission denied"},
      {ENOEXEC, "not an executable for this system"},
      {ENOENT, "no such file"},
      {ENOTDIR, "a folder on its path is not a folder"},
      {EISDIR, "a folder, not a program"},
      {ELOOP, "too many symbolic links"},
      {ENAMETOOLONG, "the path is too long"},
      {ETXTBSY, "the file is open for writing"},
      {E2BIG, "the command line is too long"},
      {ENOMEM, "out of memory"},
      {EAGAIN, "too many processes"},
      {EMFILE, "too many open files"},
      {ENFILE, "too many open files"},
      {EIO, "input/output error"},
  };
  for (const auto& entry : kWords) {
    if (entry.err == err) return entry.words;
  }
  // Values not in the table fall back to strerror's text.
  return errno_text(err);
}

bool bad_arguments(const std::vector<std::string>& args, std::string& error) {
  if (args.empty() || args[0].empty()) {
    error = "no program given";
    return true;
  }
  for (const std::string& arg : args) {
    // exec takes C strings, so a zero byte would cut an argument short without notice.
    if (arg.find('\0') != std::string::npos) {
      error = "cannot start " + args[0] + " (an argument contains a zero byte)";
      return true;
    }
  }
  return false;
}

int exit_code_of(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return -WTERMSIG(status);
  // A status neither from a normal exit nor from a signal is reported as 1.
  return 1;
}

bool wait_for(pid_t pid, int& exit_code) {
  int status = 0;
  // Retries when a signal interrupts the wait; any other error, such as a pid that is not a child
  // of this process, returns false.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  exit_code = exit_code_of(status);
  return true;
}

}  // namespace platform::posix_child
