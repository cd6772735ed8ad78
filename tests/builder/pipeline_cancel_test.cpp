// Cancelling a build while its compile jobs run: every job and what it
// started ends at once, the build says "cancelled" promptly, the logs stay.
// The recompiler and the compiler are shell-script stand-ins.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/builder/game_builder.h"
#include "tests/builder/build_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tl::test::build::numbers_in;
using tl::test::build::process_ends;
using tl::test::build::read_text;
using tl::test::build::write_script;
using tl::test::build::write_text;

TEST(PipelineCancel, EndsEveryJobAndWhatItStartedAtOnce) {
  tl::test::TempDir temp;
  const std::string pids = temp.file("pids");
  builder::BuildKit kit;
  kit.dir = temp.file("kit");
  // Twenty sources; each compile job notes its own id and that of a child it
  // leaves running, then waits for the child.
  kit.recomp = write_script(temp.file("recomp.sh"),
                            "mkdir -p \"$2\"\nfor i in $(seq 10 29); do echo '//' > \"$2/funcs_0$i.cpp\"; done\n");
  kit.compiler = write_script(temp.file("cxx.sh"), "sleep 60 &\necho $$ $! >> '" + pids + "'\nwait\n");
  write_text(temp.file("game_data/sys/main.dol"), "dol");
  fs::create_directories(kit.dir);

  builder::GameBuilder builder;
  std::atomic<bool> cancel{false};
  std::string error;
  std::chrono::steady_clock::time_point cancelled_at;
  std::thread canceller([&] {
    // Once at least two jobs (or all the machine runs at once) are running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (numbers_in(pids).size() < 4 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cancelled_at = std::chrono::steady_clock::now();
    cancel = true;
  });
  const bool built = builder.build(kit, temp.file("game_data"), temp.file("game"), [](const std::string&, double) {},
                                   cancel, error);
  const auto returned = std::chrono::steady_clock::now();
  canceller.join();
  EXPECT_FALSE(built);
  EXPECT_EQ(error, "cancelled");
  EXPECT_LT(std::chrono::duration<double>(returned - cancelled_at).count(), 1.0);

  const std::vector<long> started = numbers_in(pids);
  ASSERT_GE(started.size(), 4u) << read_text(kit.dir + "/work/logs/build.log");
  for (long pid : started) EXPECT_TRUE(process_ends(pid, 1.0)) << "process " << pid << " outlived the cancel";
  EXPECT_TRUE(fs::exists(kit.dir + "/work/logs/funcs_010.log"));
  EXPECT_FALSE(fs::exists(temp.file("game")));
}

}  // namespace
