// The parts of ProcessHandle that are the same on every system: ownership
// moves with the handle, and the destructor lets go through close(), which
// each system's process file defines.
#include "platform/process.h"

namespace platform {

ProcessHandle::~ProcessHandle() { close(); }

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept : native_(other.native_), pid_(other.pid_) {
  other.native_ = -1;
  other.pid_ = -1;
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
  if (this != &other) {
    close();
    native_ = other.native_;
    pid_ = other.pid_;
    other.native_ = -1;
    other.pid_ = -1;
  }
  return *this;
}

int64_t ProcessHandle::id() const { return pid_; }

}  // namespace platform
