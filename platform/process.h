// Outside programs: started with their output appended to a log file, polled,
// killed; plus the processor count and replacing one file by another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/capped_output.h"

namespace platform {

class OutputPump;

// Exclusive owner of a started process and of what it started: on POSIX its
// pid, which is also the id of the process group it leads; on Windows its
// process handle and a job object holding it and every process it starts.
// Destroying the handle completes the log (see start_process). On POSIX it
// neither waits for nor ends the process (one that has already ended is
// collected then; one still running stays a zombie after its end until the
// launcher exits). On Windows it closes the job, which ends whatever of it
// still runs: end or kill a process before letting go of it.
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
                                     std::string&, uint64_t);
  friend bool poll_process(ProcessHandle&, int32_t&);
  friend void kill_processes(const std::vector<ProcessHandle*>&);
  void close();
  void finish_output();
  int64_t native_ = -1;  // pid, or the process HANDLE on Windows
  int64_t pid_ = -1;
  int64_t job_ = -1;  // the job object HANDLE on Windows
  OutputPump* output_ = nullptr;
};

// The Windows command line for `args` (element 0 is the program), quoted so
// that the standard argument parsing gives back exactly `args`. UTF-8 in and
// out; the Windows side converts it to UTF-16.
std::string build_command_line(const std::vector<std::string>& args);

// Starts args[0] (a path, never looked up on the search path) with the rest
// as arguments in `work_dir`, at lower priority, with every signal at its
// default action (POSIX), and contained: in a process group of its own on
// POSIX (on Linux it is also killed when the thread that started it ends,
// and a watchdog kills its whole group when the launcher is killed
// outright), in a job object of its own on Windows (it inherits no handle
// but its output's; standard input is empty).
// Standard output and error are appended to `log_path` (created when
// missing) as the program writes them, through a pipe: of more than
// `log_cap` bytes the log keeps the first and the last part with a line
// saying how much was left out (capped_output.h). The log is complete once
// poll_process has reported the end or the handle is gone. On failure
// returns an empty handle and sets `error` to "cannot create <log>" or
// "cannot start <program> (error N)".
ProcessHandle start_process(const std::vector<std::string>& args, const std::string& work_dir,
                            const std::string& log_path, std::string& error, uint64_t log_cap = kJobLogCap);

// True once the process has ended, with its exit code (a negative signal
// number for a process killed by a signal). Never blocks. False for an empty
// handle, and after the end has been reported once on POSIX.
bool poll_process(ProcessHandle& process, int32_t& exit_code);

// Ends every process first (on POSIX with its whole group, on Windows with
// its job), then waits for them all together, at most 5 s in all. Empty
// handles and null pointers are skipped. poll_process then reports each end:
// exit code 1 on Windows, -SIGKILL on POSIX.
void kill_processes(const std::vector<ProcessHandle*>& processes);
// kill_processes of one.
void kill_process(ProcessHandle& process);

// For a program's start: signals that its parent left ignored (SIGCHLD
// among them, which would make exit codes unreadable) go back to their
// default action, and none stays blocked. Nothing on Windows.
void reset_signal_dispositions();

// Logical processors the system reports (0 when it cannot tell).
unsigned processor_count();

// Moves `from` onto `to`, replacing an existing file in one step (rename;
// MoveFileExW with MOVEFILE_REPLACE_EXISTING); across file systems by
// copying. On failure `error` holds the system's description, and `in_use`
// (when given) tells whether the system refused because `to` is in use, as a
// running program's executable is on Windows.
bool replace_file(const std::string& from, const std::string& to, std::string& error, bool* in_use = nullptr);

}  // namespace platform
