// Outside programs: started with their output appended to a log file, polled,
// killed; plus the processor count and replacing one file by another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Exclusive owner of a started process (on POSIX: its pid, which is also the
// id of the process group it leads). Destroying it neither waits for nor ends
// the process (on POSIX a process that has already ended is collected then; one
// still running stays a zombie after its end until the launcher exits).
class ProcessHandle {
 public:
  ProcessHandle() = default;
  ~ProcessHandle();
  ProcessHandle(ProcessHandle&& other) noexcept;
  ProcessHandle& operator=(ProcessHandle&& other) noexcept;
  ProcessHandle(const ProcessHandle&) = delete;
  ProcessHandle& operator=(const ProcessHandle&) = delete;

  explicit operator bool() const { return native_ != -1; }
  // The operating system's id of the process (pid / process id).
  int64_t id() const;

 private:
  friend ProcessHandle start_process(const std::vector<std::string>&, const std::string&, const std::string&,
                                     std::string&);
  friend bool poll_process(ProcessHandle&, int32_t&);
  friend void kill_process(ProcessHandle&);
  void close();
  int64_t native_ = -1;  // pid, or the process HANDLE on Windows
  int64_t pid_ = -1;
};

// The Windows command line for `args` (element 0 is the program), quoted so
// that the standard argument parsing gives back exactly `args`. UTF-8 in and
// out; the Windows side converts it to UTF-16.
std::string build_command_line(const std::vector<std::string>& args);

// Starts args[0] (a path, never looked up on the search path) with the rest
// as arguments in `work_dir`, standard output and error appended to
// `log_path` (created when missing), standard input inherited, at lower
// priority, in a process group of its own. On failure returns an empty handle
// and sets `error` to "cannot create <log>" or "cannot start <program>
// (error N)".
ProcessHandle start_process(const std::vector<std::string>& args, const std::string& work_dir,
                            const std::string& log_path, std::string& error);

// True once the process has ended, with its exit code (a negative signal
// number for a process killed by a signal). Never blocks. False for an empty
// handle, and after the end has been reported once on POSIX.
bool poll_process(ProcessHandle& process, int32_t& exit_code);

// Ends the process (and, on POSIX, its whole group) and waits at most 5 s.
// poll_process then reports the end: exit code 1 on Windows, -SIGKILL on
// POSIX.
void kill_process(ProcessHandle& process);

// Logical processors the system reports (0 when it cannot tell).
unsigned processor_count();

// Moves `from` onto `to`, replacing an existing file in one step (rename;
// MoveFileExW with MOVEFILE_REPLACE_EXISTING); across file systems by
// copying. On failure `error` holds the system's description, and `in_use`
// (when given) tells whether the system refused because `to` is in use, as a
// running program's executable is on Windows.
bool replace_file(const std::string& from, const std::string& to, std::string& error, bool* in_use = nullptr);

}  // namespace platform
