// The download on POSIX: what libcurl's failures are called, the
// destination's checks, and certificates checked against the system's store.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/http.h"
#include "platform/process.h"
#include "tests/builder/http_download_test_support.h"
#include "tests/builder/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace tl::test {

const char* const kConnectionRefusedText = "could not connect to 127.0.0.1 (connection refused)";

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

// The destination is opened as a regular file of its own only: a link, a
// FIFO (without waiting for a reader), a device or a file with another hard
// link is refused, and whatever it points at stays as it was.
TEST(HttpDownloadPosix, TheDestinationIsARegularFileOfItsOwn) {
  const TempDir dir;
  LoopbackServer server(dir.path());
  ASSERT_NE(server.port(), 0) << server.error();
  std::ofstream(dir.file("body.bin")) << std::string(5000, 'x');
  const std::string target = dir.file("target.txt");
  std::ofstream(target) << "keep";
  const std::string link = dir.file("link.part");
  const std::string dangling = dir.file("dangling.part");
  const std::string fifo = dir.file("fifo.part");
  const std::string hard = dir.file("hard.part");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  ASSERT_EQ(symlink(dir.file("nowhere").c_str(), dangling.c_str()), 0);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  ASSERT_EQ(::link(target.c_str(), hard.c_str()), 0);
  const struct {
    std::string dest;
    const char* reason;
  } cases[] = {
      {link, "a symbolic link is in the way"},
      {dangling, "a symbolic link is in the way"},
      {fifo, "not a regular file"},
      {"/dev/full", "not a regular file"},
      {hard, "the file has other hard links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dest);
    std::string error;
    EXPECT_FALSE(platform::http_download(server.url("/files/body.bin"), c.dest, nullptr, error));
    EXPECT_EQ(error, "cannot write " + c.dest + " (" + c.reason + ")");
  }
  std::ifstream in(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
}

// A connection that was made and then broke says so, also during redirects.
TEST(HttpDownloadPosix, ABrokenConnectionIsNamed) {
  const TempDir dir;
  LoopbackServer server(dir.path());
  ASSERT_NE(server.port(), 0) << server.error();
  std::ofstream(dir.file("body.bin")) << "body";
  const struct {
    const char* route;
    const char* error;
  } cases[] = {
      {"/reset/body.bin", "the connection to 127.0.0.1 was reset"},
      {"/toreset/body.bin", "the connection to 127.0.0.1 was reset"},
      {"/nothing/body.bin", "127.0.0.1 closed the connection without an answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.route);
    std::string error;
    EXPECT_FALSE(platform::http_download(server.url(c.route), dir.file("out.bin"), nullptr, error));
    EXPECT_EQ(error, c.error);
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.bin")));
  }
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
  EXPECT_EQ(error, "could not connect to 127.0.0.1 (the server's certificate is not trusted)");
  EXPECT_FALSE(std::filesystem::exists(dest));
}

}  // namespace
}  // namespace tl::test
