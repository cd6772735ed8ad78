// Shared by the toolchain and build pipeline tests (POSIX): stand-in tools
// written as shell scripts, the build log read back, zip archives written by
// Python's zipfile, and checks that processes are gone.
#pragma once

#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/support/disc_builder.h"

namespace tl::test::build {

inline std::string read_text(const std::string& path) {
  std::vector<uint8_t> bytes = platform::read_whole_file(path);
  return std::string(bytes.begin(), bytes.end());
}

inline void write_text(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// An executable shell script.
inline std::string write_script(const std::string& path, const std::string& body) {
  write_text(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

// The build log's lines without their "[HH:MM:SS] " stamps; a line without a
// well-formed stamp is kept whole, so that the comparison fails on it.
inline std::vector<std::string> build_log_lines(const std::string& path) {
  static const std::regex stamp(R"(^\[([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\] )");
  std::vector<std::string> lines;
  for (const std::string& line : lines_of(read_text(path))) {
    std::smatch match;
    lines.push_back(std::regex_search(line, match, stamp) ? match.suffix().str() : line);
  }
  return lines;
}

// Bytes that do not compress (an archive unpacks to at most 64 times its
// size), as text for the zip writer.
inline std::string noise(size_t size, uint32_t seed) {
  const std::vector<uint8_t> bytes = tl::test::pattern_bytes(size, seed);
  return std::string(bytes.begin(), bytes.end());
}

// The whitespace-separated numbers of a file (process ids that stand-in tools
// note), in order.
inline std::vector<long> numbers_in(const std::string& path) {
  std::istringstream text(read_text(path));
  std::vector<long> numbers;
  for (long number; text >> number;) numbers.push_back(number);
  return numbers;
}

// True when the process has ended (gone, or a zombie waiting for its parent).
inline bool process_gone(long pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return errno == ESRCH;
  std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// A killed process may take a moment to end: waits for it at most `seconds`.
inline bool process_ends(long pid, double seconds = 2.0) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!process_gone(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits (bounded) until `path` exists.
inline bool wait_for_file(const std::string& path, int seconds = 20) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!std::filesystem::exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

struct ZipItem {
  std::string name;     // entry name as stored
  std::string content;  // ignored for folder entries (names ending in "/")
  int mode = 0644;      // Unix permission bits kept in the external attributes
};

// Writes `items` as a deflated zip with Python's zipfile: an archive made by
// a writer independent of the one under test.
inline bool write_zip(const std::string& path, const std::vector<ZipItem>& items, std::string& error) {
  std::string dir = path + ".items";
  std::filesystem::create_directories(dir);
  std::string list;
  for (size_t i = 0; i < items.size(); i++) {
    write_text(dir + "/" + std::to_string(i), items[i].content);
    list += std::to_string(items[i].mode) + "\t" + items[i].name + "\n";
  }
  write_text(dir + "/list", list);
  write_text(dir + "/make.py", R"(import sys, zipfile
out, folder = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
    for i, line in enumerate(open(folder + "/list").read().splitlines()):
        mode, name = line.split("\t", 1)
        info = zipfile.ZipInfo(name, (2020, 1, 2, 3, 4, 6))
        info.create_system = 3
        is_dir = name.endswith("/")
        info.external_attr = ((0o40000 if is_dir else 0o100000) | int(mode)) << 16 | (0x10 if is_dir else 0)
        info.compress_type = zipfile.ZIP_STORED if is_dir else zipfile.ZIP_DEFLATED
        z.writestr(info, b"" if is_dir else open(folder + "/" + str(i), "rb").read())
)");
  std::string command = std::string(TL_PYTHON3) + " '" + dir + "/make.py' '" + path + "' '" + dir + "' 2>&1";
  int status = std::system(command.c_str());
  std::filesystem::remove_all(dir);
  if (status != 0) {
    error = "python zipfile failed for " + path;
    return false;
  }
  return true;
}

// SHA-256 of a file as Python's hashlib computes it.
inline std::string python_sha256(const std::string& path) {
  std::string command = std::string(TL_PYTHON3) +
                        " -c 'import hashlib,sys; print(hashlib.sha256(open(sys.argv[1],\"rb\").read()).hexdigest())' '" +
                        path + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  char buffer[128] = "";
  std::string digest = std::fgets(buffer, sizeof buffer, pipe) ? buffer : "";
  ::pclose(pipe);
  while (!digest.empty() && (digest.back() == '\n' || digest.back() == '\r')) digest.pop_back();
  return digest;
}

// Records every progress report.
struct ProgressLog {
  std::vector<std::pair<std::string, double>> reports;
  std::function<void(const std::string&)> on_report;
  void operator()(const std::string& text, double fraction) {
    reports.emplace_back(text, fraction);
    if (on_report) on_report(text);
  }
  bool saw_prefix(const std::string& prefix) const {
    for (const auto& report : reports) {
      if (report.first.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
};

}  // namespace tl::test::build
