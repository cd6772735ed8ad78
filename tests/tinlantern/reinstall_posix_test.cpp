// A reinstall tried the way a hostile user would, through tinlantern: Ctrl-C
// and kill -9 at several moments, a second run at the same time, a full disk.
// Whatever happens, the folder holds the old game or the new one (its files
// and the executable built from them), the old one still plays, a rerun
// finishes the job, and nothing is left running.
//
// The build kit's tools are shell scripts standing in for the recompiler and
// the compiler. The "game" they link is a script that prints the kit version
// it was built with and the data it was built for, and fails when the data
// it is started with is not that data. Each tool can be held at its step
// (a hold_<step> file in the control folder) and marks that it got there
// (at_<step>.<pid>), so a signal lands exactly while that step runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "disc/sha1.h"
#include "platform/folder_lock.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "tests/builder/build_test_support.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs_mount.h"
#include "tools/tinlantern/commands.h"

namespace {

namespace fs = std::filesystem;
using tl::test::build::process_ends;
using tl::test::build::read_text;
using tl::test::build::write_script;
using tl::test::build::write_text;

std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// The game's disc: its config file tells one disc's data from another's; a
// larger file makes the copy take a moment.
tl::test::DiscRecipe disc(const std::string& speed, size_t big_size) {
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.files[1].data.assign(speed.begin(), speed.end());
  recipe.files.push_back({"movies/big.thp", tl::test::pattern_bytes(big_size, 7)});
  return recipe;
}

constexpr size_t kBigFile = 48u << 20;

struct Outcome {
  int code = -1;
  std::string out;  // standard output and error together
};

class Reinstall : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    images_ = new tl::test::TempDir();
    dumps_ = new std::string();
    for (const auto& [name, speed] : {std::pair{"a.iso", "speed=3"}, std::pair{"b.iso", "speed=9"}}) {
      const std::vector<uint8_t> bytes = tl::test::build_disc_bytes(disc(speed, kBigFile));
      ASSERT_TRUE(tl::test::write_bytes(images_->file(name), bytes));
      gc::Sha1 sha;
      sha.update(bytes.data(), bytes.size());
      *dumps_ += "GQXE7W|" + gc::to_hex(sha.finish()) + "|" + name + "\n";
    }
  }
  static void TearDownTestSuite() {
    delete images_;
    images_ = nullptr;
    delete dumps_;
    dumps_ = nullptr;
  }

  void SetUp() override {
    fs::create_directories(folder_);
    fs::create_directories(ctl_);
    fs::copy_file(TL_TINLANTERN_EXE, folder_ / "tinlantern");
    write_text((folder_ / "known_dumps.txt").string(), *dumps_);
    write_kit(folder_ / "build-kit");
    set_version("v1");
  }

  void TearDown() override {
    // Whatever a killed run left running goes now, by its id.
    for (long pid : tool_pids()) {
      ::kill(static_cast<pid_t>(pid), SIGKILL);
      EXPECT_TRUE(process_ends(pid)) << "stand-in tool " << pid << " still runs";
    }
  }

  void write_kit(const fs::path& kit) {
    const std::string hold =
        "ctl=" + quoted(ctl_.string()) +
        "\nhold() { : > \"$ctl/at_$1.$$\"; n=0; while [ -f \"$ctl/hold_$1\" ] && [ $n -lt 1200 ]; do sleep 0.05; "
        "n=$((n+1)); done; }\n";
    write_script((kit / "recomp.sh").string(), hold + R"SH(hold recomp
data=$(dirname "$(dirname "$1")")
mkdir -p "$2" || exit 1
printf 'const char* id = "%s";\n' "$(tr -d '\n' < "$data/files/data/config.txt")" > "$2/funcs_000.cpp" || exit 1
echo 'int table;' > "$2/func_table.cpp"
)SH");
    write_script((kit / "toolchain" / "cc.sh").string(), hold + R"SH(out=; src=; prev=
for a in "$@"; do case "$prev" in -o) out=$a;; -c) src=$a;; esac; prev=$a; done
if [ -n "$src" ]; then hold compile; cp "$src" "$out"; exit $?; fi
hold link
id=; for a in "$@"; do case "$a" in *funcs_000.o) id=$(sed -n 's/.*"\(.*\)".*/\1/p' "$a");; esac; done
version=$(cat "$ctl/version")
{ echo '#!/bin/sh'
  echo 'data=; prev=; for a in "$@"; do [ "$prev" = --data ] && data=$a; prev=$a; done'
  echo 'now=$(tr -d "\n" < "$data/files/data/config.txt")'
  echo "echo \"game $version built for $id plays \$now\""
  echo "[ \"\$now\" = \"$id\" ]"
} > "$out" && chmod +x "$out"
)SH");
    write_text((kit / "kit.ini").string(),
               "recomp = kit:recomp.sh\ntoolchain_dir = kit:toolchain\ncompiler = cc.sh\nlink = {objs}\n");
  }

  // The step whose hold stops an install at `step`. The copy is stopped
  // while it runs; should it end first, at the translation that waits after it.
  static std::string held_step(const std::string& step) { return step == "copy" ? "recomp" : step; }

  // tinlantern install started in the background and stopped at `step`
  // (release(held_step(step)) lets it go on), its output in `log`.
  platform::ProcessHandle install_stopped_at(const std::string& step, const std::string& log) {
    forget_tools();
    hold(held_step(step));
    platform::ProcessHandle install = start({"install"}, log);
    EXPECT_TRUE(install);
    EXPECT_TRUE(wait_until([&] {
      return step == "copy" ? read_text(log).find("Copying the game files") != std::string::npos || reached("recomp")
                            : reached(step);
    })) << read_text(log);
    return install;
  }

  void set_version(const std::string& version) { write_text((ctl_ / "version").string(), version); }
  void hold(const std::string& step) { write_text((ctl_ / ("hold_" + step)).string(), ""); }
  void release(const std::string& step) { fs::remove(ctl_ / ("hold_" + step)); }
  bool reached(const std::string& step) const {
    for (const auto& entry : fs::directory_iterator(ctl_)) {
      if (entry.path().filename().string().rfind("at_" + step + ".", 0) == 0) return true;
    }
    return false;
  }
  // The stand-in tools that ever ran, by process id.
  std::vector<long> tool_pids() const {
    std::vector<long> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(ctl_, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("at_", 0) == 0) pids.push_back(std::stol(name.substr(name.find('.') + 1)));
    }
    return pids;
  }
  void forget_tools() {
    for (const auto& entry : fs::directory_iterator(ctl_)) {
      if (entry.path().filename().string().rfind("at_", 0) == 0) fs::remove(entry.path());
    }
  }

  // tinlantern of the folder, started from another folder, to its end.
  Outcome run(const std::vector<std::string>& args) const {
    std::string command = "cd / && " + quoted((folder_ / "tinlantern").string());
    for (const std::string& arg : args) command += " " + quoted(arg);
    command += " 2>&1";
    Outcome r;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return r;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int status = ::pclose(pipe);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
  }

  // tinlantern started in the background, its output in `log`.
  platform::ProcessHandle start(const std::vector<std::string>& args, const std::string& log) const {
    std::vector<std::string> command = {(folder_ / "tinlantern").string()};
    command.insert(command.end(), args.begin(), args.end());
    std::string error;
    platform::ProcessHandle process = platform::start_process(command, "/", log, error);
    EXPECT_TRUE(process) << error;
    return process;
  }
  static int wait_for(platform::ProcessHandle& process, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int32_t code = -1000;
    while (!platform::poll_process(process, code)) {
      if (std::chrono::steady_clock::now() > deadline) {
        platform::kill_process(process);
        return -1000;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return code;
  }
  template <typename Condition>
  static bool wait_until(Condition condition, int seconds = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // The game plays, built with `version` for the data of `speed`.
  void expect_plays(const std::string& version, const std::string& speed) const {
    Outcome r = run({"play"});
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "game " + version + " built for " + speed + " plays " + speed + "\n");
  }
  // Nothing of an install is left beside the game.
  void expect_no_leftovers() const {
    for (const char* name : {"game_data.new", "game_data.old", "game_data.swap", "TinLantern-Game.new"}) {
      EXPECT_FALSE(fs::exists(folder_ / name)) << name;
    }
  }
  std::string image(const char* name) const { return images_->file(name); }

  static tl::test::TempDir* images_;
  static std::string* dumps_;  // known_dumps.txt listing both discs
  tl::test::TempDir temp_;
  // Spaces, letters beyond ASCII and the kit prefix in the installation path.
  fs::path folder_ = temp_.path() / "Tin Lantern \xC3\xBCn\xC3\xAF kit: test";
  fs::path ctl_ = temp_.path() / "ctl";
};

tl::test::TempDir* Reinstall::images_ = nullptr;
std::string* Reinstall::dumps_ = nullptr;

TEST_F(Reinstall, InstallReinstallAndBuildInAFolderWithSpacesAndTheKitPrefix) {
  Outcome r = run({"install", image("a.iso")});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("The game was built on this PC. Press Play!\n")) << r.out;
  expect_plays("v1", "speed=3");
  set_version("v2");
  r = run({"install"});  // the remembered disc again: a reinstall
  ASSERT_EQ(r.code, 0) << r.out;
  expect_plays("v2", "speed=3");
  set_version("v3");
  r = run({"build"});
  ASSERT_EQ(r.code, 0) << r.out;
  expect_plays("v3", "speed=3");
  r = run({"install", image("b.iso")});  // another disc: its files and a game built for them
  ASSERT_EQ(r.code, 0) << r.out;
  expect_plays("v3", "speed=9");
  expect_no_leftovers();
}

// Ctrl-C while the files are copied, translated, compiled or linked.
TEST_F(Reinstall, CtrlCAtEveryStepKeepsThePreviousGame) {
  Outcome r = run({"install", image("a.iso")});
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string settings = read_text((folder_ / "launcher.ini").string());
  set_version("v2");
  for (const std::string step : {"copy", "recomp", "compile", "link"}) {
    SCOPED_TRACE(step);
    const std::string log = temp_.file("ctrl-c " + step + ".log");
    platform::ProcessHandle install = install_stopped_at(step, log);
    ASSERT_EQ(::kill(static_cast<pid_t>(install.id()), SIGINT), 0);
    const int code = wait_for(install);
    release(held_step(step));
    EXPECT_EQ(code, 1) << read_text(log);
    // Each step says it was cancelled in its own words. (A Ctrl-C seen
    // during the copy may take effect just after it, as the translation
    // starts.)
    const std::string logs = (folder_ / "build-kit" / "work" / "logs").string();
    const std::string copy = "error: Install failed: Cancelled.\n";
    const std::string translation =
        "error: Building the game failed: translating the game code failed (cancelled); see " + logs + "/recomp.log\n";
    const std::string text = read_text(log);
    if (step == "copy") {
      EXPECT_TRUE(text.ends_with(copy) || text.ends_with(translation)) << text;
    } else if (step == "recomp") {
      EXPECT_TRUE(text.ends_with(translation)) << text;
    } else if (step == "compile") {
      EXPECT_TRUE(text.ends_with("error: Building the game failed: cancelled\n")) << text;
    } else {
      EXPECT_TRUE(text.ends_with("error: Building the game failed: linking failed (cancelled); see " + logs +
                                 "/link.log\n"))
          << text;
    }
    for (long pid : tool_pids()) EXPECT_TRUE(process_ends(pid)) << "stand-in tool " << pid << " still runs";
    expect_plays("v1", "speed=3");
    EXPECT_EQ(read_text((folder_ / "launcher.ini").string()), settings);
    expect_no_leftovers();
  }
}

// kill -9 at every step: the next run plays the previous game, and a rerun of
// the install finishes the job and leaves nothing behind.
TEST_F(Reinstall, KillAtEveryStepThenRerun) {
  Outcome r = run({"install", image("a.iso")});
  ASSERT_EQ(r.code, 0) << r.out;
  int version = 1;
  for (const std::string step : {"copy", "recomp", "compile", "link"}) {
    SCOPED_TRACE(step);
    set_version("v" + std::to_string(version + 1));
    const std::string log = temp_.file("kill " + step + ".log");
    platform::ProcessHandle install = install_stopped_at(step, log);
    ASSERT_EQ(::kill(static_cast<pid_t>(install.id()), SIGKILL), 0);
    EXPECT_EQ(wait_for(install), -SIGKILL);
    // The killed run's tools are ended here (by their ids), as a user would.
    for (long pid : tool_pids()) {
      ::kill(static_cast<pid_t>(pid), SIGKILL);
      EXPECT_TRUE(process_ends(pid)) << pid;
    }
    release(held_step(step));
    expect_plays("v" + std::to_string(version), "speed=3");

    r = run({"install"});
    ASSERT_EQ(r.code, 0) << r.out;
    ++version;
    expect_plays("v" + std::to_string(version), "speed=3");
    expect_no_leftovers();
  }

  // Another disc, killed while its game is linked: the old files and the game
  // built for them stay together, installed and playable; the other disc is
  // remembered, and status says which disc the installed game came from.
  forget_tools();
  set_version("v" + std::to_string(version + 1));
  hold("link");
  const std::string log = temp_.file("kill other disc.log");
  platform::ProcessHandle install = start({"install", image("b.iso")}, log);
  ASSERT_TRUE(wait_until([&] { return reached("link"); })) << read_text(log);
  ASSERT_EQ(::kill(static_cast<pid_t>(install.id()), SIGKILL), 0);
  wait_for(install);
  for (long pid : tool_pids()) ::kill(static_cast<pid_t>(pid), SIGKILL);
  release("link");
  expect_plays("v" + std::to_string(version), "speed=3");
  r = run({"status"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("\ninstalled: " + (folder_ / "game_data").string() +
                       " (from the previous disc); install to replace it\n"),
            std::string::npos)
      << r.out;
  r = run({"install"});
  ASSERT_EQ(r.code, 0) << r.out;
  expect_plays("v" + std::to_string(version + 1), "speed=9");
  expect_no_leftovers();
}

// While one run builds, every other run that would change the folder says so
// and leaves every file as it was.
TEST_F(Reinstall, ASecondRunAtTheSameTimeTouchesNothing) {
  Outcome r = run({"install", image("a.iso")});
  ASSERT_EQ(r.code, 0) << r.out;
  set_version("v2");
  forget_tools();
  hold("recomp");
  const std::string log = temp_.file("first.log");
  platform::ProcessHandle first = start({"install"}, log);
  ASSERT_TRUE(wait_until([&] { return reached("recomp"); })) << read_text(log);

  auto listing = [&] {
    std::set<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
      std::string line = entry.path().string();
      if (entry.is_regular_file()) {
        line += " " + std::to_string(entry.file_size()) + " " +
                std::to_string(entry.last_write_time().time_since_epoch().count());
      }
      entries.insert(line);
    }
    return entries;
  };
  const std::set<std::string> before = listing();
  const std::string settings = read_text((folder_ / "launcher.ini").string());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"install"}, {"install", image("b.iso")}, {"build"}, {"verify", image("b.iso")}}) {
    SCOPED_TRACE(args.size() == 1 ? args[0] : args[0] + " " + args[1]);
    r = run(args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "error: another Tin Lantern task is running in this folder\n");
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(read_text((folder_ / "launcher.ini").string()), settings);
  }
  release("recomp");
  EXPECT_EQ(wait_for(first), 0) << read_text(log);
  expect_plays("v2", "speed=3");
}

// While the game runs (it holds the folder's lock shared; here the test holds
// it), install, reinstall and build say so and change nothing; verifying
// another disc goes on and the installed game still plays.
TEST_F(Reinstall, NothingReplacesARunningGame) {
  Outcome r = run({"install", image("a.iso")});
  ASSERT_EQ(r.code, 0) << r.out;
  set_version("v2");
  platform::FolderLock game;
  std::string error;
  ASSERT_EQ(game.try_lock_shared(folder_.string(), error), platform::FolderLock::Result::Taken) << error;
  const std::string settings = read_text((folder_ / "launcher.ini").string());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"install"}, {"build"}, {"install", image("a.iso")}}) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : std::string()));
    r = run(args);
    EXPECT_EQ(r.code, 1);
    // (After the verification's lines, for an image given.)
    EXPECT_NE(r.out.find("error: the game is running; close it first\n"), std::string::npos) << r.out;
    EXPECT_EQ(read_text((folder_ / "launcher.ini").string()), settings);
    expect_no_leftovers();
  }
  r = run({"verify", image("b.iso")});
  EXPECT_EQ(r.code, 0) << r.out;
  expect_plays("v1", "speed=3");
  game.unlock();
  r = run({"install"});
  ASSERT_EQ(r.code, 0) << r.out;
  expect_plays("v2", "speed=9");
}

// A damaged journal (here garbage) beside a reinstall that a power cut
// stopped: where the folders show the state, the start puts it right and says
// so; where they do not, status and install name the folders and what to do.
TEST_F(Reinstall, ADamagedJournalIsNotADeadEnd) {
  Outcome r = run({"install", image("a.iso")});
  ASSERT_EQ(r.code, 0) << r.out;
  const std::string journal = (folder_ / "game_data.swap").string();
  const std::string data = (folder_ / "game_data").string();
  const std::string old = (folder_ / "game_data.old").string();
  const std::string damaged = "the install journal is damaged: cannot read " + journal +
                              " (not a journal of this launcher)";

  // The old files moved aside, the new ones not yet in: put back.
  fs::rename(folder_ / "game_data", folder_ / "game_data.old");
  write_text(journal, "\x7f garbage");
  r = run({"status"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(r.out.ends_with("note: " + damaged + "; the previous game's files were put back from " + old +
                              " into " + data + ".\n"))
      << r.out;
  EXPECT_NE(r.out.find("\ninstalled: " + data + "\n"), std::string::npos) << r.out;
  expect_plays("v1", "speed=3");
  expect_no_leftovers();

  // Both folders: it is not clear which the executable was built from.
  fs::copy(folder_ / "game_data", folder_ / "game_data.old", fs::copy_options::recursive);
  write_text(journal, "");
  for (const std::string& command : {"status", "install"}) {
    SCOPED_TRACE(command);
    r = run({command});
    EXPECT_EQ(r.code, 1) << r.out;
    const std::string expected = std::string(command == "status" ? "error: " : "error: Install failed: ") +
                                 "the install journal is damaged: cannot read " + journal +
                                 " (not a journal of this launcher), and both game_data (the new files) and "
                                 "game_data.old (the previous ones) exist";
    EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Then remove " + journal + ".\n"), std::string::npos) << r.out;
  }
  // Done as it says: the install goes on.
  fs::remove_all(folder_ / "game_data.old");
  fs::remove(journal);
  set_version("v2");
  r = run({"install"});
  ASSERT_EQ(r.code, 0) << r.out;
  expect_plays("v2", "speed=3");
  expect_no_leftovers();
}

// A disk too small for a second copy of the game: the reinstall fails, says
// "disk full" and names the file, and the previous game stays installed and
// playable. With the disk full, remembering a disc fails with the reason.
TEST_F(Reinstall, FullDiskKeepsThePreviousGame) {
  tl::test::TmpfsMount disk(temp_.file("small disk"), kBigFile + kBigFile / 2);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path folder = temp_.path() / "small disk" / "Tin Lantern";
  fs::create_directories(folder);
  fs::copy(folder_ / "known_dumps.txt", folder / "known_dumps.txt");
  write_kit(folder / "build-kit");
  auto tinlantern = [&](const std::vector<std::string>& args, std::string& err) {
    std::vector<std::string> argv = {"tinlantern"};
    argv.insert(argv.end(), args.begin(), args.end());
    ConsoleIo io;
    io.out = std::tmpfile();
    io.err = std::tmpfile();
    const int code = run_tinlantern(argv, folder.string(), io);
    std::fflush(io.err);
    std::rewind(io.err);
    err.clear();
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, io.err)) > 0) err.append(buffer, n);
    std::fclose(io.out);
    std::fclose(io.err);
    return code;
  };
  std::string err;
  ASSERT_EQ(tinlantern({"install", image("a.iso")}, err), 0) << err;
  const std::string settings = read_text((folder / "launcher.ini").string());

  set_version("v2");
  EXPECT_EQ(tinlantern({"install"}, err), 1);
  EXPECT_TRUE(err.ends_with("error: Install failed: I/O error while extracting movies/big.thp (disk full)\n")) << err;
  EXPECT_FALSE(fs::exists(folder / "game_data.new"));
  EXPECT_EQ(read_text((folder / "launcher.ini").string()), settings);
  EXPECT_EQ(tinlantern({"play"}, err), 0) << err;

  // Nothing left free at all.
  {
    std::FILE* filler = std::fopen((folder / "filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    std::vector<char> block(1 << 16, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fclose(filler);
  }
  EXPECT_EQ(tinlantern({"verify", image("b.iso")}, err), 1);
  EXPECT_TRUE(err.ends_with("error: cannot save settings: " + (folder / "launcher.ini").string() + " (disk full)\n"))
      << err;
  EXPECT_EQ(read_text((folder / "launcher.ini").string()), settings);
  EXPECT_FALSE(fs::exists(folder / "launcher.ini.new"));
}

}  // namespace
