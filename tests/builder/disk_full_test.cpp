// A full disk while unpacking and while downloading says "disk full" and
// names the file. Each case runs in a child process with a mount namespace
// of its own and a small tmpfs in it, so the machine's mounts stay as they
// are.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "launcher/builder/game_builder.h"
#include "launcher/builder/zip.h"
#include "platform/http.h"
#include "tests/builder/build_test_support.h"
#include "tests/builder/loopback_server.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tl::test::build::noise;

// Runs `body` in a child whose `folder` is a fresh tmpfs of `kib` KiB; the
// text it returns comes back. False (with the reason) when no such mount
// can be made here.
bool on_small_tmpfs(const std::string& folder, unsigned kib, const std::function<std::string()>& body,
                    std::string& result) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(pipe_fds[0]);
    std::string text;
    if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      text = std::string("\x01no mount namespace: ") + std::strerror(errno);
    } else if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + std::to_string(kib) + "k").c_str()) != 0) {
      text = std::string("\x01no tmpfs: ") + std::strerror(errno);
    } else {
      text = body();
    }
    ssize_t ignored = write(pipe_fds[1], text.data(), text.size());
    (void)ignored;
    _exit(0);
  }
  close(pipe_fds[1]);
  result.clear();
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!result.empty() && result[0] == '\x01') {
    result = result.substr(1);
    return false;
  }
  return true;
}

TEST(DiskFull, UnpackingAndDownloadingSaySoAndNameTheFile) {
  tl::test::TempDir temp;
  const std::string full = temp.file("full");
  fs::create_directories(full);
  const std::string served = temp.file("served");
  std::string error;
  ASSERT_TRUE(tl::test::build::write_zip(served + "/big.zip",
                                         {{"small.txt", "fits", 0644}, {"dir/big.bin", noise(600 << 10, 1), 0644}},
                                         error))
      << error;
  tl::test::LoopbackServer server(served);
  ASSERT_NE(server.port(), 0) << server.error();

  struct Case {
    const char* what;
    std::function<std::string()> body;
    std::string expected;
  } cases[] = {
      {"unpacking",
       [&] {
         std::string message;
         builder::extract_zip(served + "/big.zip", full + "/out", [](const std::string& n) { return n; }, nullptr,
                              message);
         // The file that did not fit is gone; the one before it stays.
         return message + "|" + std::to_string(fs::exists(full + "/out/dir/big.bin")) +
                std::to_string(fs::exists(full + "/out/small.txt"));
       },
       "cannot write dir/big.bin (disk full)|01"},
      {"downloading",
       [&] {
         std::string message;
         platform::http_download(server.url("/files/big.zip"), full + "/big.zip", nullptr, message);
         return message;
       },
       "cannot write " + full + "/big.zip (disk full)"},
      {"downloading the compiler",
       [&] {
         builder::BuildKit kit;
         kit.dir = full + "/kit";
         kit.toolchain_dir = kit.dir + "/toolchain";
         kit.compiler = kit.toolchain_dir + "/bin/cc";
         kit.toolchain_url = server.url("/files/big.zip");
         kit.toolchain_sha256 = std::string(64, '0');
         builder::GameBuilder builder;
         std::atomic<bool> cancel{false};
         std::string message;
         builder.get_toolchain(kit, [](const std::string&, double) {}, cancel, message);
         return message + "|" + std::to_string(fs::exists(kit.dir + "/downloads/big.zip.part"));
       },
       "download failed: cannot write " + full + "/kit/downloads/big.zip.part (disk full)|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string result;
    if (!on_small_tmpfs(full, 256, c.body, result)) GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << result;
    EXPECT_EQ(result, c.expected);
  }
}

}  // namespace
