/*
 * Copies a started program's output from a pipe into its log file on a thread of its own, passing
 * it through a size cap. start_output_pump first makes the wake-up and then starts the thread; the
 * thread reads through pump::wait_and_read and hands each piece to CappedOutput, whose sink writes
 * it to the log. finish_output_pump wakes the thread, waits for it to end, and only then closes
 * the pipe, the log and the wake-up.
 */
#include "platform/output_pump.h"

#include <memory>
#include <system_error>
#include <thread>

#include "platform/capped_output.h"

namespace platform {
namespace {

constexpr size_t kBufferSize = 65536;
// Once asked to finish, the pump copies at most this much more: a program's
// own children may still be writing.
constexpr uint64_t kMostAfterFinish = uint64_t{4} << 20;

}  // namespace

class OutputPump {
 public:
  OutputPump(const pump::Ends& ends, uint64_t cap)
      : ends_(ends), output_(cap, [this](const char* data, size_t size) { pump::write_log(ends_, data, size); }) {}

  bool start() {
    try {
      // The thread uses `this`, so the pump stays at one address until finish() has joined it.
      thread_ = std::thread([this] { run(); });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  void finish() {
    pump::wake(ends_);
    thread_.join();
    pump::close_all(ends_);
  }

 private:
  void run() {
    std::unique_ptr<char[]> buffer(new char[kBufferSize]);
    bool finishing = false;
    uint64_t after_finish = 0;
    for (;;) {
      const bool was_finishing = finishing;
      bool ended = false;
      // After the wake, reads no longer wait for data.
      const size_t got = pump::wait_and_read(ends_, buffer.get(), kBufferSize, finishing, ended);
      if (got > 0) output_.add(buffer.get(), got);
      if (ended) break;
      // The pass that first sees the wake never stops the loop, so at least one read without
      // waiting follows it. After that, the loop stops on an empty read or after 4 MiB more: 64
      // full reads of 65536 bytes.
      if (was_finishing && (got == 0 || (after_finish += got) >= kMostAfterFinish)) break;
    }
    output_.finish();
  }

  pump::Ends ends_;
  CappedOutput output_;
  std::thread thread_;
};

OutputPump* start_output_pump(NativeHandle pipe, NativeHandle log, uint64_t cap) {
  pump::Ends ends;
  ends.pipe = pipe;
  ends.log = log;
  if (!pump::open_wake(ends)) return nullptr;
  OutputPump* output = new OutputPump(ends, cap);
  if (!output->start()) {
    delete output;
    // Only the wake-up is closed here; the pipe and the log go back to the caller.
    pump::close_wake(ends);
    return nullptr;
  }
  return output;
}

void finish_output_pump(OutputPump* output) {
  if (output == nullptr) return;
  output->finish();
  delete output;
}

}  // namespace platform
