// The download on POSIX: libcurl's error numbers, and certificates checked
// against the system's store.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/http.h"
#include "platform/process.h"
#include "tests/builder/http_download_test_support.h"
#include "tests/builder/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace tl::test {

const unsigned kConnectionRefusedError = CURLE_COULDNT_CONNECT;

namespace {

// A self-signed certificate for 127.0.0.1 with its key, made by openssl.
bool make_certificate(const TempDir& dir, std::string& pem, std::string& error) {
  const std::string cert = dir.file("cert.pem");
  const std::string key = dir.file("key.pem");
  platform::ProcessHandle openssl = platform::start_process(
      {"/usr/bin/openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-days", "1", "-keyout", key, "-out",
       cert},
      platform::path_to_utf8(dir.path()), dir.file("openssl.log"), error);
  if (!openssl) return false;
  int32_t code = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!platform::poll_process(openssl, code)) {
    if (std::chrono::steady_clock::now() > deadline) {
      error = "openssl did not finish";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (code != 0) {
    error = "openssl: exit code " + std::to_string(code);
    return false;
  }
  pem = dir.file("server.pem");
  std::ofstream out(pem);
  out << std::ifstream(cert).rdbuf() << std::ifstream(key).rdbuf();
  return static_cast<bool>(out);
}

// (Wine's WinHTTP takes a malformed chunk header for the end of the body, so
// this one is checked here only.)
TEST(HttpDownloadPosix, ABrokenBodyIsInterrupted) {
  const TempDir dir;
  LoopbackServer server(dir.path());
  ASSERT_NE(server.port(), 0) << server.error();
  std::ofstream(dir.file("body.bin")) << std::string(50000, 'x');
  std::string error;
  EXPECT_FALSE(platform::http_download(server.url("/broken/body.bin"), dir.file("out.bin"), nullptr, error));
  EXPECT_EQ(error, "download interrupted");
}

TEST(HttpDownloadPosix, AFullDiskSaysSo) {
  const TempDir dir;
  LoopbackServer server(dir.path());
  ASSERT_NE(server.port(), 0) << server.error();
  std::ofstream(dir.file("body.bin")) << std::string(50000, 'x');
  std::string error;
  EXPECT_FALSE(platform::http_download(server.url("/files/body.bin"), "/dev/full", nullptr, error));
  EXPECT_EQ(error, "cannot write /dev/full (disk full)");
}

TEST(HttpDownloadPosix, RefusesACertificateTheSystemDoesNotTrust) {
  const TempDir dir;
  std::string pem, error;
  ASSERT_TRUE(make_certificate(dir, pem, error)) << error;
  LoopbackServer server(dir.path(), 60, pem);
  ASSERT_NE(server.port(), 0) << server.error();
  std::ofstream(dir.file("served.bin")) << "secret";

  const std::string dest = dir.file("out.bin");
  EXPECT_FALSE(platform::http_download(server.url("/files/served.bin"), dest, nullptr, error));
  EXPECT_EQ(error, "could not connect to 127.0.0.1 (error " + std::to_string(CURLE_PEER_FAILED_VERIFICATION) + ")");
  EXPECT_FALSE(std::filesystem::exists(dest));
}

}  // namespace
}  // namespace tl::test
