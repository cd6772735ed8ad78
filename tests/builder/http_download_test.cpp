/*
 * Tests platform::http_download against a loopback test server, whose route prefixes, as the tests
 * use them, pick how it answers. The fixture starts one server over a temporary folder. serve()
 * writes a body there, and download() wraps the call, records each progress report and can cancel
 * after a chosen number of them. Each test then checks the destination file's content or absence,
 * the sequence of progress reports, the exact error text, and how fast cancels and limits take
 * effect. The error text that differs between systems (a refused connection) comes from
 * http_download_test_support.h.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/http.h"
#include "platform/platform.h"
#include "tests/builder/http_download_test_support.h"
#include "tests/builder/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace {

using tl::test::LoopbackServer;
using tl::test::TempDir;

// One progress report as the callback got it: bytes written so far, and the total the server
// announced, which the tests expect to be 0 when no length was sent.
struct Call {
  uint64_t done;
  uint64_t total;
};

// Gives the same bytes for the same size and seed. The seed scrambles the starting state, and each
// byte is the top 8 bits of the next linear congruential step. So bodies made with different seeds
// differ, and a shifted or truncated copy does not compare equal by chance.
std::string pattern(size_t size, unsigned seed) {
  std::string data(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : data) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return data;
}

// ASSERT_* in a void helper returns from the helper only; the failure is still recorded on the
// calling test, which goes on running.
void write_file(const std::string& path, const std::string& data) {
  std::FILE* f = platform::open_file(path, "wb");
  ASSERT_NE(f, nullptr) << path;
  ASSERT_EQ(std::fwrite(data.data(), 1, data.size(), f), data.size());
  ASSERT_EQ(std::fclose(f), 0);
}

std::string read_file(const std::string& path) {
  std::vector<uint8_t> bytes = platform::read_whole_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// Converts the UTF-8 path to the system's path form before asking the file system, as the other
// helpers do through platform calls.
bool exists(const std::string& path) { return std::filesystem::exists(platform::path_from_utf8(path)); }

class HttpDownload : public ::testing::Test {
 protected:
  // The server is built from dir.path() in the initializer list. This only works because dir is
  // declared before server below, since members are initialized in declaration order.
  HttpDownload() : server(dir.path()) {}

  // Port 0 means the server did not start. Stopping here shows the server's own error instead of
  // connection errors in every test.
  void SetUp() override { ASSERT_NE(server.port(), 0) << server.error(); }

  // A file to serve, under a name of this test's own (the server may be
  // shared with other tests).
  std::string serve(const std::string& name, const std::string& data) {
    // current_test_info() is only set while a test runs, so serve() belongs in test bodies.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string unique = test + "-" + name;
    write_file(server.root() + "/" + unique, data);
    return unique;
  }

  bool download(const std::string& path, const std::string& dest, std::string& error,
                std::vector<Call>* calls = nullptr, size_t cancel_at_call = 0) {
    // The callback returns true to go on. With cancel_at_call 0 it never cancels. Otherwise it
    // records the report and returns false once calls holds cancel_at_call entries. For example,
    // with 1 the first report is recorded (size 1, and 1 < 1 is false) and the download is
    // cancelled right after it. Without a calls vector, any nonzero cancel_at_call cancels at the
    // first report.
    return platform::http_download(
        server.url(path), dest,
        [&](uint64_t done, uint64_t total) {
          if (calls) calls->push_back({done, total});
          return cancel_at_call == 0 || (calls && calls->size() < cancel_at_call);
        },
        error);
  }

  TempDir dir;
  LoopbackServer server;
};

TEST_F(HttpDownload, FetchesWithAndWithoutLengthAndThroughARedirect) {
  const std::string data = pattern(300000, 1);
  const std::string name = serve("body.bin", data);
  struct Case {
    const char* route;
    uint64_t total;
  } cases[] = {{"/files/", data.size()}, {"/nolength/", 0}, {"/redirect/", data.size()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route);
    const std::string dest = dir.file("out.bin");
    // Puts an existing file at the destination, so the download has to replace whatever is already
    // there.
    write_file(dest, "an older, longer file that must be truncated entirely................................");
    std::vector<Call> calls;
    std::string error;
    ASSERT_TRUE(download(c.route + name, dest, error, &calls)) << error;
    // Compares as a bool, so a failure does not print two 300000-byte strings.
    EXPECT_EQ(read_file(dest) == data, true);
    ASSERT_FALSE(calls.empty());
    uint64_t previous = 0;
    // Reports must strictly grow and advance by at most 65536 bytes each time, so progress is
    // reported at least once per 64 KiB.
    for (const Call& call : calls) {
      EXPECT_GT(call.done, previous);
      EXPECT_LE(call.done - previous, 65536u);
      EXPECT_EQ(call.total, c.total);
      previous = call.done;
    }
    EXPECT_EQ(calls.back().done, data.size());
  }
}

TEST_F(HttpDownload, AnEmptyBodyGivesAnEmptyFile) {
  const std::string name = serve("empty", "");
  for (const char* route : {"/files/", "/nolength/"}) {
    SCOPED_TRACE(route);
    // Gives /files/ "empty-a" and /nolength/ "empty-b", so the second route cannot pass on the
    // file the first one left.
    const std::string dest = dir.file(std::string("empty-") + (route[1] == 'f' ? "a" : "b"));
    std::string error;
    std::vector<Call> calls;
    ASSERT_TRUE(download(route + name, dest, error, &calls)) << error;
    EXPECT_TRUE(exists(dest));
    EXPECT_EQ(read_file(dest), "");
    // An empty body produces a file but no progress report at all.
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(HttpDownload, AnErrorAnswerNeitherCreatesNorTruncatesTheFile) {
  std::string error;
  const std::string fresh = dir.file("fresh.bin");
  EXPECT_FALSE(download("/files/no-such-file", fresh, error));
  EXPECT_EQ(error, "server answered HTTP 404");
  EXPECT_FALSE(exists(fresh));

  const std::string kept = dir.file("kept.bin");
  write_file(kept, "previous download");
  // The existing file must still hold its old text after an error status, so the test requires
  // that nothing is truncated before a good status arrives.
  EXPECT_FALSE(download("/elsewhere/x", kept, error));
  EXPECT_EQ(error, "server answered HTTP 404");
  EXPECT_EQ(read_file(kept), "previous download");
}

TEST_F(HttpDownload, ABodyCutShortIsIncomplete) {
  const std::string name = serve("cut.bin", pattern(100000, 2));
  std::string error;
  // The /short/ route is expected to send fewer bytes than it announces, and that must fail rather
  // than leave a short file counted as complete.
  EXPECT_FALSE(download("/short/" + name, dir.file("cut.bin"), error));
  EXPECT_EQ(error, "download incomplete");
}

TEST_F(HttpDownload, CancellingAtTheFirstChunkKeepsJustThatChunk) {
  const std::string data = pattern(200000, 3);
  const std::string name = serve("big.bin", data);
  // The slow body would take 20 s to arrive: a cancel not honoured at once
  // shows as more bytes in the file.
  for (const char* route : {"/files/", "/slow/"}) {
    SCOPED_TRACE(route);
    const std::string dest = dir.file("cancelled.bin");
    std::vector<Call> calls;
    std::string error;
    // Cancels at the first report. The file must then hold exactly the bytes that report counted,
    // so nothing arriving after the cancel is written.
    EXPECT_FALSE(download(route + name, dest, error, &calls, 1));
    EXPECT_EQ(error, "cancelled");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].total, data.size());
    EXPECT_EQ(read_file(dest), data.substr(0, calls[0].done));
  }
}

// Waiting for a connection, a TLS set-up or a stalled body, a cancel is seen
// within a second.
TEST_F(HttpDownload, CancelIsSeenWithinASecondWhateverTheTransferWaitsFor) {
  const std::string name = serve("stalled.bin", pattern(100000, 4));
  // silent_port() is a port the tests use for a connection that is accepted but never answered,
  // over plain HTTP and during TLS set-up alike.
  const std::string silent = "127.0.0.1:" + std::to_string(server.silent_port()) + "/x.bin";
  struct Case {
    std::string what;
    std::string url;
    bool file_made;  // the status came before the stall
  } cases[] = {
      {"connected, never answered", "http://" + silent, false},
      {"TLS set-up never answered", "https://" + silent, false},
      {"request read, never answered", server.url("/hang/" + name), false},
      {"headers, then a stalled body", server.url("/stall/" + name), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The case's index (&c - cases) gives each case a destination of its own.
    const std::string dest = dir.file("stalled-" + std::to_string(&c - cases));
    std::atomic<bool> cancel{false};
    platform::DownloadLimits limits;
    // The download polls this flag. The main thread sets it after 500 ms, and the download thread
    // stamps `returned`, which is read only after join().
    limits.cancelled = [&] { return cancel.load(); };
    std::string error;
    std::chrono::steady_clock::time_point returned;
    std::thread download([&] {
      platform::http_download(c.url, dest, nullptr, limits, error);
      returned = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto cancelled_at = std::chrono::steady_clock::now();
    cancel = true;
    download.join();
    EXPECT_EQ(error, "cancelled");
    // Measured from setting the flag to the call's return, so the time spent before the cancel
    // does not count.
    EXPECT_LT(std::chrono::duration<double>(returned - cancelled_at).count(), 1.0);
    // Only the stalled-body case got a status before the stall, so only there has the destination
    // been created.
    EXPECT_EQ(exists(dest), c.file_made);
  }
}

// A body larger than allowed stops at the limit (or is refused at once when
// its length says so); one slower than the least speed stops too.
TEST_F(HttpDownload, SizeAndSpeedAreBounded) {
  const std::string big = serve("big.bin", pattern(300000, 5));
  const std::string small = serve("small.bin", pattern(2000, 6));
  struct Case {
    std::string route;
    uint64_t max_bytes;
    uint64_t min_speed;
    unsigned seconds;
    std::string error;  // "" for success
    uint64_t most_written;
  } cases[] = {
      {"/endless/" + big, 1 << 20, 1024, 60, "the server sent more than 1 MB", 1 << 20},
      {"/files/" + big, 299999, 1024, 60, "the server sent more than 299999 bytes", 0},
      {"/nolength/" + big, 299999, 1024, 60, "the server sent more than 299999 bytes", 299999},
      {"/files/" + big, 300000, 1024, 60, "", 300000},
      {"/drip/" + small, 1 << 20, 1024, 2, "the server sent less than 1 KiB/s for 2 s", 2000},
      {"/stall/" + small, 1 << 20, 100, 1, "the server sent less than 100 bytes/s for 1 s", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route + " at most " + std::to_string(c.max_bytes));
    const std::string dest = dir.file("bounded.bin");
    platform::DownloadLimits limits;
    limits.max_bytes = c.max_bytes;
    limits.min_speed = c.min_speed;
    limits.speed_seconds = c.seconds;
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::http_download(server.url(c.route), dest, nullptr, limits, error), c.error.empty()) << error;
    EXPECT_EQ(error, c.error);
    // Each case must end within its speed window plus 2 s, so a limit that waited for the server's
    // 60 s would fail.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), c.seconds + 2.0);
    // A file left behind is checked against most_written and removed, so the next case starts
    // without a destination.
    if (exists(dest)) {
      EXPECT_LE(read_file(dest).size(), c.most_written);
      std::filesystem::remove(platform::path_from_utf8(dest));
    }
  }
}

TEST_F(HttpDownload, RedirectLoopsAndRefusedSchemesSaySo) {
  const std::string name = serve("target.bin", "target");
  std::string error;
  EXPECT_FALSE(download("/loop/" + name, dir.file("loop.bin"), error));
  // More than 10 redirects counts as a loop. Neither this nor an ftp target may create the
  // destination.
  EXPECT_EQ(error, "redirect loop: more than 10 redirects");
  EXPECT_FALSE(download("/toftp/" + name, dir.file("ftp.bin"), error));
  EXPECT_EQ(error, "redirected to an address that is not http or https");
  EXPECT_FALSE(exists(dir.file("loop.bin")));
  EXPECT_FALSE(exists(dir.file("ftp.bin")));
}

TEST_F(HttpDownload, ReportsBadAddressesUnreachableHostsAndUnwritableFiles) {
  const std::string name = serve("small.bin", "small");
  std::string error;
  // Empty text, no scheme, a non-HTTP scheme and a scheme without a host all give the same "bad
  // URL", and no file is created.
  for (const char* url : {"", "not an address", "ftp://127.0.0.1/x", "file:///etc/hostname", "http://"}) {
    SCOPED_TRACE(url);
    error.clear();
    EXPECT_FALSE(platform::http_download(url, dir.file("bad-url"), nullptr, error));
    EXPECT_EQ(error, "bad URL");
  }
  EXPECT_FALSE(exists(dir.file("bad-url")));

  // Nothing listens on port 1.
  EXPECT_FALSE(platform::http_download("http://127.0.0.1:1/files/x", dir.file("refused"), nullptr, error));
  EXPECT_EQ(error, tl::test::kConnectionRefusedText);
  EXPECT_FALSE(exists(dir.file("refused")));

  // An https address asks for a secure connection, which a plain HTTP
  // server cannot give.
  std::string secure = server.url("/files/" + name);
  // Replaces the 4 letters "http" with "https" on the same plain server. Only the start of the
  // error is fixed, because the reason in parentheses differs between systems.
  secure.replace(0, 4, "https");
  EXPECT_FALSE(platform::http_download(secure, dir.file("secure"), nullptr, error));
  EXPECT_EQ(error.rfind("could not connect to 127.0.0.1 (", 0), 0u) << error;
  EXPECT_FALSE(exists(dir.file("secure")));

  const std::string unwritable = dir.file("no such folder") + "/small.bin";
  EXPECT_FALSE(download("/files/" + name, unwritable, error));
  // A missing parent folder gives "cannot write" with the path and no reason in parentheses.
  EXPECT_EQ(error, "cannot write " + unwritable);
}

}  // namespace
