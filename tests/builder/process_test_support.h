// Shared by the process runner tests: the helper programs, waiting for a
// process with a bound, and reading what it wrote; plus the exit codes and
// error numbers that differ between the systems (process_test_<os>.cpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/process.h"

namespace tl::test::process {

extern const int32_t kCrashExitCode;       // a program writing through a null pointer
extern const int32_t kKilledExitCode;      // a program ended by kill_process
extern const char* const kTextFileStartError;  // why a plain text file cannot be started
extern const char* const kProgramSuffix;   // "" or ".exe"

inline std::string helper(const std::string& name) {
  return std::string(TL_HELPER_DIR) + "/" + name + kProgramSuffix;
}

// Polls until the process ends, at most `seconds`.
inline bool wait_for_end(platform::ProcessHandle& process, int32_t& code, int seconds = 30) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!platform::poll_process(process, code)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The file's bytes, without carriage returns (Windows programs write text
// lines with CR LF).
inline std::string read_text(const std::string& path) {
  std::vector<uint8_t> bytes = platform::read_whole_file(path);
  std::string text;
  for (uint8_t b : bytes) {
    if (b != '\r') text += static_cast<char>(b);
  }
  return text;
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

inline std::string hex(const std::string& bytes) {
  std::string out;
  char two[3];
  for (unsigned char c : bytes) {
    std::snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// Waits until `path` holds `text`, at most `seconds`.
inline bool wait_for_text(const std::string& path, const std::string& text, int seconds = 30) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (read_text(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace tl::test::process
