// Outside programs on POSIX: started through the one spawn primitive, output
// copied into a log file by a pump, a process group per program so that
// killing it also ends what it started.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/child_posix.h"
#include "platform/job_watchdog_posix.h"
#include "platform/output_pump.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/spawn_posix.h"

namespace platform {
namespace {

// The end of the output: the pipe's write end goes to the program, the read
// end to a pump that copies it into the log. Without a pump the program
// writes to the log itself, uncapped.
struct Output {
  int program_end = -1;
  OutputPump* pump = nullptr;
};

Output connect_output(int log_fd, uint64_t cap) {
  Output out;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) == 0) {
    out.pump = start_output_pump(ends[0], log_fd, cap);
    if (out.pump) {
      out.program_end = ends[1];
      return out;
    }
    ::close(ends[0]);
    ::close(ends[1]);
  }
  out.program_end = log_fd;
  return out;
}

}  // namespace

// Nothing to release on POSIX. A child that has ended is reaped here without
// waiting; one still running stays a zombie after it ends, until the
// launcher exits.
void ProcessHandle::close() {
  finish_output();
  if (native_ != -1) {
    posix::unwatch_group(static_cast<pid_t>(native_));
    int status;
    waitpid(static_cast<pid_t>(native_), &status, WNOHANG);
  }
  native_ = -1;
  pid_ = -1;
}

ProcessHandle start_process(const std::vector<std::string>& args, const std::string& work_dir,
                            const std::string& log_path, std::string& error, uint64_t log_cap) {
  ProcessHandle handle;
  if (posix_child::bad_arguments(args, error)) return handle;
  int log_fd = log_path.find('\0') != std::string::npos
                   ? -1
                   : open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (log_fd < 0) {
    error = "cannot create " + log_path;
    return handle;
  }
  Output output = connect_output(log_fd, log_cap);

  posix::SpawnOptions options;
  options.work_dir = work_dir;
  options.output = output.program_end;
  options.errors = output.program_end;
  options.own_group = true;
  options.lower_priority = true;
  options.ends_with_caller = true;
  options.watchdog = posix::watchdog_socket();
  int err = 0;
  pid_t pid = posix::spawn(args, options, err);
  ::close(output.program_end);
  if (pid < 0) {
    finish_output_pump(output.pump);
    error = "cannot start " + args[0] + " (" + posix_child::start_error_text(err) + ")";
    return handle;
  }
  handle.native_ = pid;
  handle.pid_ = pid;
  handle.output_ = output.pump;
  return handle;
}

bool poll_process(ProcessHandle& process, int32_t& exit_code) {
  if (process.native_ == -1) return false;
  int status = 0;
  pid_t got = waitpid(static_cast<pid_t>(process.native_), &status, WNOHANG);
  if (got == 0 || (got < 0 && errno == EINTR)) return false;
  // Reaped now, or not ours to wait for any more (then its code is unknown).
  exit_code = got > 0 ? posix_child::exit_code_of(status) : 1;
  posix::unwatch_group(static_cast<pid_t>(process.native_));
  process.native_ = -1;
  process.finish_output();
  return true;
}

// The children are left unreaped (waitid with WNOWAIT), so poll_process still
// reports how each ended.
void kill_processes(const std::vector<ProcessHandle*>& processes) {
  std::vector<pid_t> pids;
  for (ProcessHandle* process : processes) {
    if (process == nullptr || process->native_ == -1) continue;
    pid_t pid = static_cast<pid_t>(process->native_);
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);  // in case it has left its group
    pids.push_back(pid);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!pids.empty()) {
    for (auto it = pids.begin(); it != pids.end();) {
      siginfo_t info;
      std::memset(&info, 0, sizeof info);
      int got = waitid(P_PID, static_cast<id_t>(*it), &info, WEXITED | WNOHANG | WNOWAIT);
      if ((got == 0 && info.si_pid == *it) || (got < 0 && errno != EINTR)) {
        it = pids.erase(it);
      } else {
        ++it;
      }
    }
    if (pids.empty() || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void reset_signal_dispositions() {
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
  // Only ignored signals can come from the parent (handlers do not survive
  // exec); handlers installed since, such as a sanitizer's, stay.
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    struct sigaction current;
    if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_IGN ||
        (current.sa_flags & SA_SIGINFO) != 0) {
      continue;
    }
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigaction(sig, &dfl, nullptr);
  }
}

unsigned processor_count() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

namespace {

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Copies `from` to a temporary file of its own beside `to`
// (create_temp_beside), flushes it and renames it over `to`, so `to` is
// replaced in one step and never holds a partial copy; then removes `from`.
// A run killed halfway leaves the temporary file, which
// remove_temps_beside(to) takes away, or `from` beside the new `to`.
bool copy_across(const std::string& from, const std::string& to, std::string& error) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    error = std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(in, &st) != 0) {
    error = std::strerror(errno);
    ::close(in);
    return false;
  }
  std::string temp;
  std::error_code created;
  std::FILE* temp_file = create_temp_beside(to, temp, created);
  if (!temp_file) {
    error = created.message();
    ::close(in);
    return false;
  }
  const int out = fileno(temp_file);
  std::vector<char> buffer(1 << 16);
  int failure = 0;
  for (;;) {
    ssize_t n = read(in, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      failure = errno;
      break;
    }
    if (n == 0) break;
    if (!write_all(out, buffer.data(), static_cast<size_t>(n))) {
      failure = errno;
      break;
    }
  }
  if (failure == 0 && fchmod(out, st.st_mode & 07777) != 0) failure = errno;
  if (failure == 0 && fsync(out) != 0) failure = errno;
  if (std::fclose(temp_file) != 0 && failure == 0) failure = errno;
  ::close(in);
  if (failure == 0) failure = rename_path(temp, to).value();
  if (failure != 0) {
    unlink(temp.c_str());
    error = std::strerror(failure);
    return false;
  }
  unlink(from.c_str());
  sync_folder(path_to_utf8(path_from_utf8(from).parent_path()));
  return true;
}

}  // namespace

bool replace_file(const std::string& from, const std::string& to, std::string& error, bool* in_use) {
  if (in_use) *in_use = false;
  // The new file's data reaches the disk before its name does, and the
  // rename is flushed with its folder: a power cut leaves the old file or
  // the whole new one.
  sync_path(from);
  if (rename(from.c_str(), to.c_str()) == 0) {
    sync_folder(path_to_utf8(path_from_utf8(to).parent_path()));
    return true;
  }
  if (errno == EXDEV) return copy_across(from, to, error);
  if (in_use) *in_use = errno == ETXTBSY || errno == EBUSY;
  error = std::strerror(errno);
  return false;
}

}  // namespace platform
