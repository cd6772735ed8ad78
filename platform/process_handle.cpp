// The parts of ProcessHandle that are the same on every system: ownership
// moves with the handle, and the destructor lets go through close(), which
// each system's process file defines.
#include <utility>

#include "platform/output_pump.h"
#include "platform/process.h"

namespace platform {

ProcessHandle::~ProcessHandle() { close(); }

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : native_(std::exchange(other.native_, -1)),
      pid_(std::exchange(other.pid_, -1)),
      job_(std::exchange(other.job_, -1)),
      output_(std::exchange(other.output_, nullptr)) {}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    close();
    native_ = std::exchange(other.native_, -1);
    pid_ = std::exchange(other.pid_, -1);
    job_ = std::exchange(other.job_, -1);
    output_ = std::exchange(other.output_, nullptr);
  }
  return *this;
}

int64_t ProcessHandle::id() const { return pid_; }

void ProcessHandle::finish_output() { finish_output_pump(std::exchange(output_, nullptr)); }

void kill_process(ProcessHandle& process) { kill_processes({&process}); }

}  // namespace platform
