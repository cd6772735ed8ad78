// tinlantern stopped from outside during a build: Ctrl-C, a closed terminal
// (SIGHUP) and SIGTERM cancel it like Ctrl-C, and kill -9 takes its jobs
// along; in every case no compiler or recompiler is left running, nor what
// they started. The folder
// holds a copy of tinlantern, an installed game_data and a kit whose
// recompiler and compiler are shell-script stand-ins that never finish.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "tests/builder/build_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tl::test::build::numbers_in;
using tl::test::build::process_ends;
using tl::test::build::read_text;
using tl::test::build::write_script;
using tl::test::build::write_text;

// A program that notes its id and that of a child it leaves running, and
// never finishes.
std::string never_ending(const std::string& pids) { return "sleep 60 &\necho $$ $! >> '" + pids + "'\nwait\n"; }

TEST(TinlanternSignals, StoppedFromOutsideLeavesNothingRunning) {
  struct Case {
    int signal;
    bool in_recompiler;  // else during the compile jobs
  } cases[] = {
      {SIGINT, false}, {SIGHUP, false}, {SIGTERM, false}, {SIGTERM, true}, {SIGKILL, false}, {SIGKILL, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.in_recompiler ? " while translating" : " while compiling"));
    tl::test::TempDir temp;
    const fs::path folder = temp.path() / "TinLantern";
    const std::string pids = temp.file("pids");
    fs::create_directories(folder / "build-kit");
    fs::copy_file(TL_TINLANTERN, folder / "tinlantern");
    write_text((folder / "launcher.ini").string(), "installed=1\n");
    write_text((folder / "game_data/sys/main.dol").string(), "dol");
    const std::string body = never_ending(pids);
    const std::string recomp = write_script(
        temp.file("recomp.sh"),
        c.in_recompiler ? body : "mkdir -p \"$2\"\nfor i in 1 2 3 4 5 6; do echo '//' > \"$2/f$i.cpp\"; done\n");
    const std::string cxx = write_script(temp.file("cxx.sh"), body);
    write_text((folder / "build-kit/kit.ini").string(),
               "recomp = " + recomp + "\ntoolchain_dir = kit:toolchain\ncompiler = " + cxx + "\nlink = {objs}\n");

    const std::string out = temp.file("out.log");
    std::string error;
    platform::ProcessHandle front_end =
        platform::start_process({(folder / "tinlantern").string(), "build"}, folder.string(), out, error);
    ASSERT_TRUE(front_end) << error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (numbers_in(pids).empty() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_FALSE(numbers_in(pids).empty()) << read_text(out);
    ASSERT_EQ(::kill(static_cast<pid_t>(front_end.id()), c.signal), 0);

    int32_t code = 0;
    const auto stop_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!platform::poll_process(front_end, code) && std::chrono::steady_clock::now() < stop_deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (c.signal == SIGKILL) {
      EXPECT_EQ(code, -SIGKILL);
    } else {
      EXPECT_EQ(code, 1) << read_text(out);
      EXPECT_NE(read_text(out).find("cancelled"), std::string::npos) << read_text(out);
    }
    platform::kill_process(front_end);
    for (long pid : numbers_in(pids)) EXPECT_TRUE(process_ends(pid, 2.0)) << "process " << pid << " still runs";
  }
}

}  // namespace
