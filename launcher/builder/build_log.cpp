// The build log and running one outside program to its end.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "launcher/builder/game_builder.h"
#include "platform/exit_status.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace builder {

namespace {

// "HH:MM:SS" of the local time now.
std::string clock_text() {
  static std::mutex mutex;  // std::localtime shares one buffer
  std::lock_guard<std::mutex> lock(mutex);
  std::time_t now = std::time(nullptr);
  char text[16] = "";
  if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%H:%M:%S", local);
  return text;
}

}  // namespace

void GameBuilder::log(const std::string& text) const {
  if (log_path.empty()) return;
  // The log file is opened in append mode and closed again for every line, so each line is written
  // out before the build's next step runs.
  std::FILE* file = platform::open_file(log_path, "a");
  if (!file) return;
  std::fprintf(file, "[%s] %s\n", clock_text().c_str(), text.c_str());
  std::fclose(file);
}

bool GameBuilder::run(const std::vector<std::string>& args, const std::string& work_dir, const std::string& out_log,
                      const std::atomic<bool>& cancel, std::string& error) {
  // The command is logged before it starts, with arguments joined by single spaces and no quoting,
  // so an argument containing a space reads as several.
  std::string line = "run:";
  for (const std::string& arg : args) line += " " + arg;
  log(line);
  platform::ProcessHandle process = platform::start_process(args, work_dir, out_log, error);
  if (!process) return false;
  for (;;) {
    int32_t exit_code = 0;
    // The process is polled every 50 ms, and exit_code is read only once the poll reports that the
    // process has ended.
    if (platform::poll_process(process, exit_code)) {
      if (exit_code == 0) return true;
      // When ending_signal gives a nonzero number, the error names that signal; otherwise it is
      // the raw code, e.g. "exit code 2".
      const int signal = platform::ending_signal(exit_code);
      error = signal != 0 ? "killed by signal " + std::to_string(signal) : "exit code " + std::to_string(exit_code);
      return false;
    }
    // Cancel is checked only after a poll finds the process still running, so a process that has
    // already ended keeps its own result.
    if (cancel.load()) {
      platform::kill_process(process);
      error = "cancelled";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace builder
