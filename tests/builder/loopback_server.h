// Test helper: the loopback HTTP server (http_server.py) for one test.
//
//   tl::test::LoopbackServer server(root_dir);
//   ASSERT_NE(server.port(), 0) << server.error();
//   write files into server.root(), fetch server.url("/files/x.zip")
//
// With a PEM file (certificate and key) it serves HTTPS, and url() says so.
//
// Normally it starts the server with the folder given, as a process of its
// own, and ends it when destroyed. When the environment names a running server
// (TL_TEST_HTTP_SERVER=DIR, with the port number in DIR/port and the served
// files in DIR/root; used where the test program cannot start Python, as under
// wine) it uses that one instead, and root() is DIR/root: write the files to
// serve there, under names of the test's own.
//
// The including target needs TL_HTTP_SERVER_SCRIPT (path of http_server.py)
// and may set TL_PYTHON3 (absolute path of the interpreter); it links
// tl_platform_process.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/process.h"

#ifndef TL_HTTP_SERVER_SCRIPT
#error "define TL_HTTP_SERVER_SCRIPT as the path of tests/builder/http_server.py"
#endif
#ifndef TL_PYTHON3
#define TL_PYTHON3 "/usr/bin/python3"
#endif

namespace tl::test {

class LoopbackServer {
 public:
  explicit LoopbackServer(const std::filesystem::path& root_dir, int timeout_seconds = 120,
                          const std::string& tls_pem = "")
      : tls_(!tls_pem.empty()) {
    const char* external = std::getenv("TL_TEST_HTTP_SERVER");
    if (!tls_ && external != nullptr && *external != '\0') {
      use_external(external);
    } else {
      start(root_dir, timeout_seconds, tls_pem);
    }
  }

  ~LoopbackServer() {
    if (process_) platform::kill_process(process_);
    if (!port_file_.empty()) {
      std::error_code ignored;
      std::filesystem::remove(platform::path_from_utf8(port_file_), ignored);
    }
  }

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // 0 when the server is not running; error() says why.
  uint16_t port() const { return port_; }
  // A second port whose listener accepts connections and then never says or
  // reads anything.
  uint16_t silent_port() const { return silent_port_; }
  const std::string& error() const { return error_; }
  // The folder whose files are served.
  const std::string& root() const { return root_; }
  // "http://127.0.0.1:PORT" (https with TLS) followed by `path` (which
  // starts with "/").
  std::string url(const std::string& path) const {
    return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
  }

 private:
  // The first line: "PORT SILENT_PORT".
  static bool read_port(const std::string& file, uint16_t& port, uint16_t& silent) {
    std::ifstream in(platform::path_from_utf8(file), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t end = text.find('\n');
    if (end == std::string::npos) return false;
    char* rest = nullptr;
    const std::string line = text.substr(0, end);
    unsigned long value = std::strtoul(line.c_str(), &rest, 10);
    unsigned long second = std::strtoul(rest, nullptr, 10);
    if (value == 0 || value > 65535 || second == 0 || second > 65535) return false;
    port = static_cast<uint16_t>(value);
    silent = static_cast<uint16_t>(second);
    return true;
  }

  void use_external(const std::string& dir) {
    root_ = dir + "/root";
    if (!read_port(dir + "/port", port_, silent_port_)) error_ = "no port in " + dir + "/port";
  }

  void start(const std::filesystem::path& root_dir, int timeout_seconds, const std::string& tls_pem) {
    root_ = platform::path_to_utf8(root_dir);
    static std::atomic<unsigned> counter{0};
    std::ostringstream name;
    name << "tl_http_server_" << std::chrono::steady_clock::now().time_since_epoch().count() << "_"
         << counter++ << ".out";
    port_file_ = platform::path_to_utf8(std::filesystem::temp_directory_path() / name.str());

    std::vector<std::string> args = {TL_PYTHON3, TL_HTTP_SERVER_SCRIPT, "--root", root_, "--timeout",
                                     std::to_string(timeout_seconds)};
    if (tls_) {
      args.push_back("--tls");
      args.push_back(tls_pem);
    }
    process_ = platform::start_process(args, root_, port_file_, error_);
    if (!process_) return;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!read_port(port_file_, port_, silent_port_)) {
      int32_t code = 0;
      if (platform::poll_process(process_, code)) {
        error_ = "http_server.py ended with exit code " + std::to_string(code);
        return;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        error_ = "http_server.py printed no port";
        platform::kill_process(process_);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  platform::ProcessHandle process_;
  std::string root_;
  std::string port_file_;
  std::string error_;
  uint16_t port_ = 0;
  uint16_t silent_port_ = 0;
  bool tls_ = false;
};

}  // namespace tl::test
