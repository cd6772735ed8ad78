// The game build: a real PowerPC program on a generated disc built into a game
// executable with the platform kit (directly and through a downloaded
// toolchain), and the command lines, scheduling, failures and cancels with
// shell-script stand-ins for the recompiler and the compiler.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "disc/disc_image.h"
#include "disc/extract.h"
#include "launcher/builder/game_builder.h"
#include "platform/process.h"
#include "platform/program.h"
#include "tests/builder/build_test_support.h"
#include "tests/builder/loopback_server.h"
#include "tests/support/disc_builder.h"
#include "tests/support/dol_builder.h"
#include "tests/support/kit_folder.h"
#include "tests/support/ppc/ppc_toolchain.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tmpfs_mount.h"

namespace {

namespace fs = std::filesystem;
using builder::BuildKit;
using builder::GameBuilder;
using tl::test::build::build_log_lines;
using tl::test::build::lines_of;
using tl::test::build::ProgressLog;
using tl::test::build::read_text;
using tl::test::build::write_script;
using tl::test::build::write_text;
using Overrides = std::vector<std::pair<std::string, std::string>>;

// Compiled for PowerPC once in SetUpTestSuite and put on the generated disc as main.dol. The
// recursive fib(20) call gives 6765, so a game that prints kGuestOutput shows that calls,
// recursion and arithmetic all came through the translation and the native build.
const char* const kGuestProgram = R"(#include "guest.h"
static int fib(int n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
int test_main(void) {
  put_str("Gallant Gus sets out\n");
  put_str("fib(20) = ");
  put_dec(fib(20));
  put_char('\n');
  return 0;
}
)";
// run_game merges stderr into stdout with 2>&1, so any extra text the built game writes to either
// stream makes the comparison with this string fail.
const char* const kGuestOutput = "Gallant Gus sets out\nfib(20) = 6765\n";

// Argument parsing shared by the stand-in compilers: $src is the source of a
// compile ("" for the link), $out the -o argument, $name the source's name.
const char* const kCompilerPrologue = R"(out=; src=; prev=
for a in "$@"; do
  case "$prev" in -o) out=$a;; -c) src=$a;; esac
  prev=$a
done
name=${src##*/}
)";

// Joins the words with single spaces and no quoting, the way the build log writes its "run:"
// lines; {"a", "b"} gives "a b" and an empty vector gives "".
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The number of parallel compile jobs the builder is expected to choose: the processor count
// capped at 16, or 1 when the platform reports 0. With 24 processors this gives 16, with 8 it
// gives 8, and the scheduling checks compare against this value.
unsigned expected_jobs() {
  unsigned count = platform::processor_count();
  return count == 0 ? 1 : std::min(count, 16u);
}

// Each test gets a fresh temporary folder, kit folder, executable path, GameBuilder and cancel
// flag. Only the extracted game data is shared by the whole suite, and the tests only read it.
class PipelineTest : public testing::Test {
 protected:
  // The guest program as extracted game data, made once for all tests.
  static void SetUpTestSuite() {
    // Allocated on the heap so the folder lives from suite setup until TearDownTestSuite deletes
    // it, across every test in between.
    shared_ = new tl::test::TempDir();
    std::string error;
    std::string source = shared_->file("gus.c");
    write_text(source, kGuestProgram);
    tl::test::DolRecipe dol;
    // Compiles gus.c at -O2 against the guest header folder into a DolRecipe. That recipe becomes
    // the disc's main.dol, which every real build later hands to the recompiler.
    ASSERT_TRUE(tl::test::ppc::compile_program({source}, std::string("-O2 -I") + TL_GUEST_DIR,
                                               tl::test::ppc::Layout{}, dol, error))
        << error;
    tl::test::DiscRecipe disc = tl::test::small_disc();
    disc.dol = tl::test::build_dol(dol);
    std::string image = shared_->file("gus.iso");
    ASSERT_TRUE(tl::test::write_disc(disc, image));
    // Goes through the whole path the launcher uses: write the ISO, open it, then extract it. This
    // leaves game_data_/sys/main.dol in the layout that GameBuilder::build expects.
    std::unique_ptr<gc::DiscImage> opened = gc::open_disc(image, error);
    ASSERT_TRUE(opened) << error;
    game_data_ = shared_->file("game_data");
    ASSERT_TRUE(gc::extract_disc(*opened, game_data_, error, {})) << error;
  }
  static void TearDownTestSuite() {
    delete shared_;
    shared_ = nullptr;
  }

  // A kit folder like the installed one with the platform kit.ini, some keys changed.
  BuildKit make_kit(const Overrides& overrides) {
    // Writes a real kit folder and then reads it back with load_build_kit, so the returned
    // BuildKit is parsed exactly as the builder parses kit.ini. The overrides go after the default
    // ones. EXPECT is used instead of ASSERT because ASSERT cannot return from a function that
    // returns a value.
    tl::test::KitFolderInputs in = tl::test::build_tree_kit_inputs();
    in.overrides.insert(in.overrides.end(), overrides.begin(), overrides.end());
    std::string error;
    EXPECT_TRUE(tl::test::make_kit_folder(kit_dir_, in, error)) << error;
    BuildKit kit;
    EXPECT_TRUE(builder::load_build_kit(kit_dir_, kit, error)) << error;
    return kit;
  }

  // std::ref makes the callback write into the caller's ProgressLog instead of a copy. cancel_ is
  // not reset here, so a test that has cancelled a build must clear it before building again. The
  // default game_data_ can be swapped for a folder that has no main.dol.
  bool build(const BuildKit& kit, ProgressLog& progress, std::string& error, const std::string& game_data = game_data_) {
    return builder_.build(kit, game_data, exe_, std::ref(progress), cancel_, error);
  }

  // Builds on another thread and sets the cancel flag once `marker` exists.
  bool build_cancelled_at(const BuildKit& kit, const std::string& marker, std::string& error, double& seconds) {
    // The time measured covers the whole build, not only the span after the cancel. cancel_ is
    // left true on return, so the caller must reset it before the next build.
    ProgressLog progress;
    std::thread canceller([&] {
      // The flag is set only when the marker file really appeared, so the cancel always lands
      // while the program that wrote the marker is running.
      if (tl::test::build::wait_for_file(marker)) cancel_ = true;
    });
    auto start = std::chrono::steady_clock::now();
    bool ok = build(kit, progress, error);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cancel_ = true;  // releases the canceller if the marker never came
    canceller.join();
    return ok;
  }

  // Paths inside the builder's work folder, kit_dir_/work, where it keeps its logs, objects and
  // translated sources.
  std::string work(const std::string& name) const { return kit_dir_ + "/work/" + name; }

  // Runs the built executable through the shell with the shared game data and collects stdout and
  // stderr together. The exit status is ignored, and a failed popen returns "", which can never
  // equal kGuestOutput.
  static std::string run_game(const std::string& exe) {
    std::string command = "'" + exe + "' --data '" + game_data_ + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "";
    std::string output;
    char buffer[256];
    // Reads in 256-byte chunks until fread returns 0, at end of output or on error.
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    ::pclose(pipe);
    return output;
  }

  static tl::test::TempDir* shared_;
  static std::string game_data_;

  tl::test::TempDir temp_;
  // These initializers call temp_.file, which works only because temp_ is declared, and therefore
  // constructed, before them.
  std::string kit_dir_ = temp_.file("build-kit");
  std::string tools_ = temp_.file("tools");
  // Uses the platform's executable suffix so the name matches the one the builder produces on each
  // platform.
  std::string exe_ = temp_.file(std::string("TinLantern-Game") + platform::exe_suffix());
  GameBuilder builder_;
  std::atomic<bool> cancel_{false};
};

// The suite-wide objects need out-of-class definitions; they stay null or empty until
// SetUpTestSuite runs.
tl::test::TempDir* PipelineTest::shared_ = nullptr;
std::string PipelineTest::game_data_;

// Checks a successful real build: progress, log, folders, and the game's output.
void expect_real_build(const BuildKit& kit, const std::string& exe, const ProgressLog& progress,
                       const std::vector<std::string>& log, const std::vector<std::string>& toolchain_lines,
                       const std::string& game_data) {
  // The expected log, progress and link line are all rebuilt from what the build left behind, so
  // the check holds for any number of sources the translation produced.
  const std::string work = kit.dir + "/work";
  // The compile logs name the sources; objects follow them in sorted order.
  std::vector<std::string> stems;
  // Every log other than build, recomp and link is a compile log named after its source.
  // directory_iterator lists entries in no fixed order, so the stems are sorted to get the object
  // order the linker must receive.
  for (const auto& entry : fs::directory_iterator(work + "/logs")) {
    std::string stem = entry.path().stem().string();
    if (stem != "build" && stem != "recomp" && stem != "link") stems.push_back(stem);
  }
  std::sort(stems.begin(), stems.end());
  ASSERT_GE(stems.size(), 2u);
  std::vector<std::string> objects;
  for (const std::string& stem : stems) objects.push_back(work + "/obj/" + stem + ".o");
  // Builds the expected link line with the builder's own link_command. The target is exe + ".new"
  // because the link writes beside the game and the build then replaces the old file with the new
  // one.
  const std::vector<std::string> link = builder::link_command(kit, objects, exe + ".new");

  // The build log must match these lines exactly. With 5 sources and 8 jobs, the fourth line from
  // the end reads "compiling 5 files with 8 jobs".
  std::vector<std::string> expected = {"Tin Lantern game build"};
  expected.insert(expected.end(), toolchain_lines.begin(), toolchain_lines.end());
  expected.push_back("run: " + kit.recomp + " " + game_data + "/sys/main.dol " + work + "/recompiled --no-comments");
  expected.push_back("compiling " + std::to_string(stems.size()) + " files with " + std::to_string(expected_jobs()) +
                     " jobs");
  expected.push_back("run: " + joined(link));
  expected.push_back("done: " + exe);
  EXPECT_EQ(log, expected);

  // Progress from "Translating" on: the compile count up to all files, then link and done.
  auto first = std::find_if(progress.reports.begin(), progress.reports.end(),
                            [](const auto& r) { return r.first == "Translating the game code"; });
  // Everything before "Translating" depends on how the compiler was obtained, so only the first
  // report and the tail from there on are checked.
  ASSERT_NE(first, progress.reports.end());
  EXPECT_EQ(progress.reports.front(), std::make_pair(std::string("Preparing the compiler"), 0.0));
  std::vector<std::pair<std::string, double>> tail(first, progress.reports.end());
  std::vector<std::pair<std::string, double>> expected_tail = {{"Translating the game code", 0.0}};
  // done runs from 0 to N inclusive, which gives N+1 reports. With N = 4 they are 0.0, 0.25, 0.5,
  // 0.75 and 1.0. The pairs are compared exactly, so each fraction must equal done / N computed in
  // double.
  for (size_t done = 0; done <= stems.size(); done++) {
    expected_tail.emplace_back("Compiling the game (" + std::to_string(done) + " of " +
                                   std::to_string(stems.size()) + " files)",
                               double(done) / double(stems.size()));
  }
  // Linking starts over at 0.5, and Done at 1.0 must be the last report; nothing may follow it.
  expected_tail.emplace_back("Linking", 0.5);
  expected_tail.emplace_back("Done", 1.0);
  EXPECT_EQ(tail, expected_tail);

  // After a successful build the translated sources, the objects and the .new file are gone, but
  // the logs are kept.
  EXPECT_FALSE(fs::exists(work + "/recompiled"));
  EXPECT_FALSE(fs::exists(work + "/obj"));
  EXPECT_FALSE(fs::exists(exe + ".new"));
  EXPECT_TRUE(fs::exists(work + "/logs/recomp.log"));
  EXPECT_TRUE(fs::exists(work + "/logs/link.log"));
}

// The executable already holds other text, so the final output check proves that this build
// replaced it.
TEST_F(PipelineTest, BuildsTheTranslatedGameWithThePlatformKit) {
  BuildKit kit = make_kit({});
  ASSERT_TRUE(kit.has_compiler());
  write_text(exe_, "the previous build");
  ProgressLog progress;
  std::string error;
  ASSERT_TRUE(build(kit, progress, error)) << error << "\n" << read_text(work("logs/link.log"));
  EXPECT_EQ(builder_.log_path, kit_dir_ + "/work/logs/build.log");
  expect_real_build(kit, exe_, progress, build_log_lines(builder_.log_path), {"compiler: " + kit.compiler},
                    game_data_);
  EXPECT_EQ(run_game(exe_), kGuestOutput);
}

// The toolchain comes as a zip (one top folder, a skipped folder) from a
// loopback server; its compiler is a script that forwards to the system's.
TEST_F(PipelineTest, BuildsWithADownloadedToolchain) {
  // The zip has one top folder, cc-kit-1.0, which the unpacking strips off; toolchain/bin/c++
  // exists and toolchain/cc-kit-1.0 does not. Its c++ is a shell script that runs the system
  // compiler with the same arguments.
  std::string served = temp_.file("served");
  fs::create_directories(served);
  std::string forward = "#!/bin/sh\nexec /usr/bin/c++ \"$@\"\n";
  std::string error;
  ASSERT_TRUE(tl::test::build::write_zip(served + "/cc-kit.zip",
                                         {{"cc-kit-1.0/", "", 0755},
                                          {"cc-kit-1.0/bin/", "", 0755},
                                          {"cc-kit-1.0/bin/c++", forward, 0755},
                                          {"cc-kit-1.0/share/doc/readme.txt", "documentation", 0644},
                                          {"cc-kit-1.0/lib/notes.txt", "kept", 0644}},
                                         error))
      << error;
  // Serves the served folder over plain HTTP. A port of 0 means the server never came up, and
  // error() says why.
  tl::test::LoopbackServer server(served);
  ASSERT_NE(server.port(), 0) << server.error();
  std::string url = server.url("/files/cc-kit.zip");
  // The digest is computed by a separate Python process, not by the builder's own code, and is 64
  // hex digits long.
  std::string digest = tl::test::build::python_sha256(served + "/cc-kit.zip");
  ASSERT_EQ(digest.size(), 64u);
  // "share/" matches a folder in the zip and removes it. "lib/none/" matches nothing, so
  // lib/notes.txt survives.
  BuildKit kit = make_kit({{"compiler", "bin/c++"},
                           {"toolchain_url", url},
                           {"toolchain_sha256", digest},
                           {"toolchain_name", "Forwarding C++"},
                           {"toolchain_skip", "share/ lib/none/"}});
  // Until the download has been unpacked there is no compiler at the resolved path.
  ASSERT_FALSE(kit.has_compiler());

  ProgressLog progress;
  ASSERT_TRUE(build(kit, progress, error)) << error;
  const std::string toolchain = kit_dir_ + "/toolchain";
  expect_real_build(kit, exe_, progress, build_log_lines(builder_.log_path),
                    {"downloading " + url, "toolchain sha256: " + digest, "unpacking to " + toolchain}, game_data_);
  // build takes the kit as const, so this path was already set by load_build_kit. The relative
  // compiler key resolves under kit_dir_/toolchain even before that folder exists.
  EXPECT_EQ(kit.compiler, toolchain + "/bin/c++");
  EXPECT_TRUE(fs::exists(toolchain + "/lib/notes.txt"));
  EXPECT_FALSE(fs::exists(toolchain + "/share"));
  EXPECT_FALSE(fs::exists(toolchain + "/cc-kit-1.0"));
  // After success, neither the unpacking staging folder nor the downloaded zip or its partial file
  // remains.
  EXPECT_FALSE(fs::exists(toolchain + ".tmp"));
  EXPECT_FALSE(fs::exists(kit_dir_ + "/downloads/cc-kit.zip"));
  EXPECT_FALSE(fs::exists(kit_dir_ + "/downloads/cc-kit.zip.part"));
  // The zip is far smaller than a megabyte, so both counts show 0.
  EXPECT_TRUE(progress.saw_prefix("Downloading the compiler (Forwarding C++)  0 / 0 MB"));
  EXPECT_TRUE(progress.saw_prefix("Checking the download"));
  EXPECT_TRUE(progress.saw_prefix("Unpacking the compiler"));
  EXPECT_EQ(run_game(exe_), kGuestOutput);
}

// Stand-in tools: the arguments and folders every program gets, what is
// compiled, how many compilers run at once, and a clean start every build.
TEST_F(PipelineTest, CommandLinesAndScheduling) {
  // Twelve sources are compiled: f00 to f10 and func_table.cpp. UPPER.CPP, recomp_funcs.h and
  // notes.cpp.txt are written to check that only lowercase names ending in ".cpp" get compiled.
  const std::string rec = temp_.file("rec");
  fs::create_directories(rec + "/running");
  constexpr int kSources = 12;
  std::string recomp = write_script(tools_ + "/recomp.sh", "rec='" + rec + R"('
mkdir -p "$2"
printf '%s\n' "$@" > "$rec/recomp_args"; pwd > "$rec/recomp_pwd"
for i in 00 01 02 03 04 05 06 07 08 09 10; do echo "int f$i;" > "$2/f$i.cpp"; done
echo "int t;" > "$2/func_table.cpp"
: > "$2/recomp_funcs.h"; : > "$2/UPPER.CPP"; : > "$2/notes.cpp.txt"
)");
  // Each compile records its arguments and folder, adds a marker under running/, and appends how
  // many markers exist at that moment. Each compile sleeps 0.2 s, so concurrent jobs overlap long
  // enough to be counted.
  std::string compiler = write_script(tools_ + "/cc.sh", "rec='" + rec + "'\n" + kCompilerPrologue + R"(
if [ -n "$src" ]; then
  printf '%s\n' "$@" > "$rec/args_$name"; pwd > "$rec/pwd_$name"
  : > "$rec/running/$name"; ls "$rec/running" | wc -l >> "$rec/concurrency"
  sleep 0.2; rm "$rec/running/$name"; : > "$out"
else
  printf '%s\n' "$@" > "$rec/link_args"; pwd > "$rec/link_pwd"; echo linked > "$out"
fi
)");
  // Per the expectations below, "kit:maps/game.map" and "kit:inc" in cxxflags become paths under
  // kit_dir_, while "kit:x" in compiler_flags stays literal. In the link line only a whole-word
  // {objs} expands, so "x{objs}" also stays literal.
  BuildKit kit = make_kit({{"recomp", recomp},
                           {"symbols", "kit:maps/game.map"},
                           {"compiler", compiler},
                           {"compiler_flags", "--cf kit:x"},
                           {"cxxflags", "-DA kit:inc"},
                           {"link", "-first {objs} x{objs} -last"}});
  // Leftovers of an earlier build.
  write_text(work("logs/old.log"), "old");
  // A stale object and a stale source must not get into this build; old.cpp would be compiled if
  // the recompiled folder were not emptied first.
  write_text(work("obj/old.o"), "old");
  write_text(work("recompiled/old.cpp"), "old");
  write_text(exe_, "old game");

  ProgressLog progress;
  std::string error;
  ASSERT_TRUE(build(kit, progress, error)) << error;
  const std::string recompiled = work("recompiled"), obj = work("obj");
  // pwd prints the physical path, so the expected folders are the canonical kit folder rather than
  // kit_dir_ as written.
  EXPECT_EQ(lines_of(read_text(rec + "/recomp_args")),
            (std::vector<std::string>{game_data_ + "/sys/main.dol", recompiled, "--no-comments", "--map",
                                      kit_dir_ + "/maps/game.map"}));
  EXPECT_EQ(read_text(rec + "/recomp_pwd"), fs::canonical(kit_dir_).string() + "\n");
  // The compile line order is compiler_flags, then cxxflags, then -I for the translated folder,
  // then -c and -o. Each compile runs inside the recompiled folder.
  EXPECT_EQ(lines_of(read_text(rec + "/args_f07.cpp")),
            (std::vector<std::string>{"--cf", "kit:x", "-DA", kit_dir_ + "/inc", "-I" + recompiled, "-c",
                                      recompiled + "/f07.cpp", "-o", obj + "/f07.o"}));
  EXPECT_EQ(read_text(rec + "/pwd_f07.cpp"), fs::canonical(kit_dir_).string() + "/work/recompiled\n");
  std::vector<std::string> link = {"--cf", "kit:x", "-first"};
  // Objects go in sorted name order: f00 to f10 come before func_table because a digit sorts
  // before 'u'. The link line starts with compiler_flags, but cxxflags is not included.
  for (int i = 0; i < kSources - 1; i++) link.push_back(obj + "/f" + (i < 10 ? "0" : "") + std::to_string(i) + ".o");
  link.push_back(obj + "/func_table.o");
  link.insert(link.end(), {"x{objs}", "-last", "-o", exe_ + ".new"});
  EXPECT_EQ(lines_of(read_text(rec + "/link_args")), link);
  EXPECT_EQ(read_text(rec + "/link_pwd"), fs::canonical(kit_dir_).string() + "/work\n");
  EXPECT_EQ(read_text(exe_), "linked\n");

  // Only the .cpp files of this build were compiled.
  for (const char* name : {"UPPER.CPP", "recomp_funcs.h", "notes.cpp.txt", "old.cpp"}) {
    // These were never compiled: the wrong case, the header, the name that only contains ".cpp",
    // and the stale source.
    EXPECT_FALSE(fs::exists(rec + "/args_" + name)) << name;
  }
  EXPECT_FALSE(fs::exists(work("logs/old.log")));
  // Never more compilers than jobs, and as many as that at some moment: a
  // pipeline that ran them one by one would never get there.
  size_t peak = 0;
  // Each line is the count seen when a compile started. With 8 jobs the peak must reach exactly 8,
  // and there are 12 lines because each source is compiled once.
  for (const std::string& count : lines_of(read_text(rec + "/concurrency"))) {
    EXPECT_LE(std::stoul(count), expected_jobs());
    peak = std::max<size_t>(peak, std::stoul(count));
  }
  EXPECT_EQ(peak, std::min<size_t>(expected_jobs(), kSources));
  EXPECT_EQ(lines_of(read_text(rec + "/concurrency")).size(), size_t(kSources));
  EXPECT_TRUE(fs::exists(work("logs/func_table.log")));
  std::vector<std::string> log = build_log_lines(builder_.log_path);
  // The six lines are: header, compiler, recompiler run, compile count, link run, done.
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[2], "run: " + recomp + " " + game_data_ + "/sys/main.dol " + recompiled + " --no-comments --map " +
                        kit_dir_ + "/maps/game.map");
  EXPECT_EQ(log[3], "compiling 12 files with " + std::to_string(expected_jobs()) + " jobs");
}

// The stale sources of an earlier build cannot be cleared away (the folder is
// a mount point here): the build stops before translating, says so, and
// compiles nothing.
TEST_F(PipelineTest, WorkFoldersThatCannotBeEmptiedStopTheBuild) {
  // If the folder to clear is itself a mount point it cannot be removed. When tmpfs cannot be
  // mounted here, the test is skipped.
  const std::string rec = temp_.file("rec");
  fs::create_directories(rec);
  std::string recomp = write_script(tools_ + "/recomp.sh", ": > '" + rec + "/recomp_ran'\n");
  std::string compiler = write_script(tools_ + "/cc.sh", ": > '" + rec + "/cc_ran'\n");
  BuildKit kit = make_kit({{"recomp", recomp}, {"compiler", compiler}});
  for (const char* folder : {"recompiled", "obj"}) {
    SCOPED_TRACE(folder);
    tl::test::TmpfsMount stuck(work(folder), 1 << 20);
    if (!stuck.mounted()) GTEST_SKIP() << stuck.why();
    write_text(work(folder) + "/stale.cpp", "int stale;");
    write_text(exe_, "old game");
    ProgressLog progress;
    std::string error;
    EXPECT_FALSE(build(kit, progress, error));
    // rfind with position 0 only matches at the start of the string, so this checks the prefix and
    // leaves the system's reason after "(" unchecked.
    EXPECT_EQ(error.rfind("cannot remove " + work(folder) + " (", 0), 0u) << error;
    EXPECT_EQ(build_log_lines(builder_.log_path).back(), "error: " + error);
    EXPECT_FALSE(fs::exists(rec + "/recomp_ran"));
    EXPECT_FALSE(fs::exists(rec + "/cc_ran"));
    EXPECT_EQ(read_text(exe_), "old game");
  }
}

// Failures before compiling: their texts, and which of them are logged.
TEST_F(PipelineTest, FailuresBeforeCompiling) {
  // Each case starts from a freshly removed kit folder. Only the exit2 script writes rec/args, so
  // the argument check after the loop sees that case's call.
  const std::string rec = temp_.file("rec");
  fs::create_directories(rec);
  struct Case {
    std::string name;
    Overrides overrides;
    bool with_game_data;
    std::string error;  // with {log} for the recompiler's log path
    bool logged;
  };
  const std::string recomp_log = kit_dir_ + "/work/logs/recomp.log";
  std::string exit2 = write_script(tools_ + "/exit2.sh", "printf '%s\\n' \"$@\" > '" + rec + "/args'\nexit 2\n");
  // Writes a header and an uppercase .CPP but no lowercase .cpp, so the translation counts as
  // producing no code.
  std::string no_code = write_script(tools_ + "/nocode.sh", "mkdir -p \"$2\"; : > \"$2/a.h\"; : > \"$2/B.CPP\"\n");
  const std::vector<Case> cases = {
      {"compiler missing", {{"compiler", "/nonexistent/c++"}}, true, "compiler not found: /nonexistent/c++", true},
      {"recompiler exits with 2", {{"recomp", exit2}}, true,
       "translating the game code failed (exit code 2); see " + recomp_log, true},
      {"no .cpp produced", {{"recomp", no_code}}, true, "the translator produced no code; see " + recomp_log, true},
      {"no main.dol", {}, false, "game data is not installed (sys/main.dol missing)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(kit_dir_);
    BuildKit kit = make_kit(c.overrides);
    write_text(exe_, "old game");
    ProgressLog progress;
    std::string error;
    // The empty_data folder has no sys/main.dol, which is the "not installed" case.
    EXPECT_FALSE(build(kit, progress, error, c.with_game_data ? game_data_ : temp_.file("empty_data")));
    EXPECT_EQ(error, c.error);
    std::vector<std::string> log = build_log_lines(builder_.log_path);
    ASSERT_FALSE(log.empty());
    // This compares booleans, so a case can also require the error to be absent from the log's
    // last line; here every case expects it to be logged.
    EXPECT_EQ(log.back() == "error: " + c.error, c.logged) << log.back();
    EXPECT_EQ(read_text(exe_), "old game");
  }
  // Without symbols the recompiler gets exactly three arguments.
  EXPECT_EQ(lines_of(read_text(rec + "/args")),
            (std::vector<std::string>{game_data_ + "/sys/main.dol", kit_dir_ + "/work/recompiled", "--no-comments"}));

  // A recompiler that cannot be started.
  fs::remove_all(kit_dir_);
  // Only the prefix is checked, because the text after "(no such file)" is not fixed here.
  BuildKit kit = make_kit({{"recomp", tools_ + "/missing.sh"}});
  ProgressLog progress;
  std::string error;
  EXPECT_FALSE(build(kit, progress, error));
  EXPECT_EQ(error.rfind("translating the game code failed (cannot start " + tools_ + "/missing.sh (no such file)", 0), 0u)
      << error;
}

// One compile fails at once while the others take a while: the jobs already
// running finish, nothing starts after the failure was seen, one error line.
TEST_F(PipelineTest, CompileFailureStopsNewStarts) {
  // With sources = jobs + 3 there are always sources left to start after f00 fails. For 8 jobs: 11
  // sources, 8 started, 7 ended, and the last progress reads "8 of 11 files", so the failed job
  // still counts as done.
  const std::string rec = temp_.file("rec");
  fs::create_directories(rec);
  const unsigned jobs = expected_jobs();
  const unsigned sources = jobs + 3;
  std::string recomp = write_script(tools_ + "/recomp.sh",
                                    "mkdir -p \"$2\"; i=0; while [ $i -lt " + std::to_string(sources) +
                                        " ]; do : > \"$2/f$(printf %02d $i).cpp\"; i=$((i+1)); done\n");
  std::string compiler = write_script(tools_ + "/cc.sh", "rec='" + rec + "'\n" + kCompilerPrologue + R"(
[ -z "$src" ] && { : > "$rec/linked"; exit 0; }
echo "$name" >> "$rec/started"
[ "$name" = f00.cpp ] && { echo "f00.cpp:1: error: broken" >&2; exit 1; }
sleep 0.4; : > "$out"; echo "$name" >> "$rec/ended"
)");
  BuildKit kit = make_kit({{"recomp", recomp}, {"compiler", compiler}});
  write_text(exe_, "old game");
  ProgressLog progress;
  std::string error;
  EXPECT_FALSE(build(kit, progress, error));
  const std::string f00_log = kit_dir_ + "/work/logs/f00.log";
  EXPECT_EQ(error, "compiling f00.cpp failed; see " + f00_log);
  EXPECT_NE(read_text(f00_log).find("error: broken"), std::string::npos);

  std::vector<std::string> started = lines_of(read_text(rec + "/started"));
  std::sort(started.begin(), started.end());
  EXPECT_EQ(started.size(), jobs);
  std::vector<std::string> ended = lines_of(read_text(rec + "/ended"));
  EXPECT_EQ(ended.size(), jobs - 1);  // every job but the failed one ran to its end
  EXPECT_FALSE(fs::exists(rec + "/linked"));
  EXPECT_EQ(progress.reports.back().first,
            "Compiling the game (" + std::to_string(jobs) + " of " + std::to_string(sources) + " files)");

  std::vector<std::string> log = build_log_lines(builder_.log_path);
  // The jobs that finish after the failure must not add error lines of their own.
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("error: ", 0) == 0; }),
            1);
  EXPECT_EQ(log.back(), "error: " + error);
  EXPECT_EQ(read_text(exe_), "old game");
}

// A failed link and an executable that cannot be replaced keep the previous one.
TEST_F(PipelineTest, LinkAndReplaceFailures) {
  // Compiles succeed and only the link fails, so progress stops at Linking 0.5 with no Done.
  std::string recomp = write_script(tools_ + "/recomp.sh",
                                    "mkdir -p \"$2\"; : > \"$2/a.cpp\"; : > \"$2/func_table.cpp\"\n");
  std::string failing = write_script(tools_ + "/cc_fail.sh", std::string(kCompilerPrologue) +
                                                                 "[ -n \"$src\" ] && { : > \"$out\"; exit 0; }\n"
                                                                 "echo 'undefined reference' >&2; exit 1\n");
  BuildKit kit = make_kit({{"recomp", recomp}, {"compiler", failing}});
  write_text(exe_, "old game");
  ProgressLog progress;
  std::string error;
  EXPECT_FALSE(build(kit, progress, error));
  const std::string link_log = kit_dir_ + "/work/logs/link.log";
  EXPECT_EQ(error, "linking failed (exit code 1); see " + link_log);
  EXPECT_EQ(build_log_lines(builder_.log_path).back(), "error: " + error);
  EXPECT_NE(read_text(link_log).find("undefined reference"), std::string::npos);
  EXPECT_EQ(read_text(exe_), "old game");
  EXPECT_EQ(progress.reports.back(), std::make_pair(std::string("Linking"), 0.5));

  // The target is something a file cannot replace (a folder with content):
  // the one-step replacement fails, says why, and the new executable stays
  // next to the old target.
  std::string linking = write_script(tools_ + "/cc.sh", std::string(kCompilerPrologue) + "echo new > \"$out\"\n");
  // Reuses the same kit folder and progress log. exe_ becomes a non-empty folder, so replacing it
  // fails with EISDIR while the linked .new file is left in place.
  kit = make_kit({{"recomp", recomp}, {"compiler", linking}});
  fs::remove(exe_);
  write_text(exe_ + "/busy", "in use");
  EXPECT_FALSE(build(kit, progress, error));
  EXPECT_EQ(error, "cannot create " + exe_ + ": " + std::strerror(EISDIR));
  EXPECT_EQ(build_log_lines(builder_.log_path).back(), "error: " + error);
  EXPECT_EQ(read_text(exe_ + ".new"), "new\n");
  EXPECT_EQ(read_text(exe_ + "/busy"), "in use");
}

// Nothing replaces the game unless the link made it from every object of
// this build's sources: a compiler or linker that reports success without
// its output, a translation without the address table, a compiler killed by
// a signal (the out-of-memory killer, say).
TEST_F(PipelineTest, ABuildWithoutItsPiecesIsNotBuilt) {
  // Every case must fail with its own message even though each script exits 0 or is killed. kill
  // -9 $$ kills the script itself, so the builder sees signal 9 rather than an exit code.
  const std::string logs = kit_dir_ + "/work/logs";
  struct Case {
    std::string name;
    std::string recomp_body;
    std::string cc_body;  // after the argument parsing
    std::string error;
  };
  const std::string sources = "mkdir -p \"$2\"; : > \"$2/funcs_000.cpp\"; : > \"$2/func_table.cpp\"\n";
  const std::vector<Case> cases = {
      {"compiler writes no object", sources, "[ \"$name\" = funcs_000.cpp ] && exit 0\n: > \"$out\"\n",
       "compiling funcs_000.cpp produced no object file; see " + logs + "/funcs_000.log"},
      {"no address table", "mkdir -p \"$2\"; : > \"$2/funcs_000.cpp\"; : > \"$2/funcs_001.cpp\"\n", ": > \"$out\"\n",
       "the translator wrote no func_table.cpp; see " + logs + "/recomp.log"},
      {"linker writes nothing", sources, "[ -n \"$src\" ] && : > \"$out\"\nexit 0\n",
       "linking produced no " + exe_ + ".new; see " + logs + "/link.log"},
      {"compiler killed by a signal", sources, "[ \"$name\" = func_table.cpp ] && kill -9 $$\n: > \"$out\"\n",
       "compiling func_table.cpp was killed by signal 9; see " + logs + "/func_table.log"},
      {"linker killed by a signal", sources, "[ -z \"$src\" ] && kill -9 $$\n: > \"$out\"\n",
       "linking failed (killed by signal 9); see " + logs + "/link.log"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string recomp = write_script(tools_ + "/recomp.sh", c.recomp_body);
    std::string compiler = write_script(tools_ + "/cc.sh", std::string(kCompilerPrologue) + c.cc_body);
    BuildKit kit = make_kit({{"recomp", recomp}, {"compiler", compiler}});
    // Without the stale .new file, a check that only tests whether .new exists would pass the
    // "linker writes nothing" case.
    write_text(exe_, "old game");
    // An earlier link's output must not pass for this one's.
    write_text(exe_ + ".new", "a stale link output");
    ProgressLog progress;
    std::string error;
    EXPECT_FALSE(build(kit, progress, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(build_log_lines(builder_.log_path).back(), "error: " + error);
    EXPECT_EQ(read_text(exe_), "old game");
  }
}

// Cancelling while the recompiler, the compilers or the linker run ends the
// build at once, kills each program with the programs it started, and keeps
// the previous executable.
TEST_F(PipelineTest, CancelInEveryPhase) {
  // Each phase runs the hang snippet in a different program: the recompiler, every compile, or the
  // link. The ready marker it writes triggers the cancel. A compile-phase cancel reports only
  // "cancelled", while the other two phases name their log.
  struct Phase {
    std::string name;
    std::string recomp_body;  // appended to the recompiler script
    std::string cc_body;      // appended to the compiler script
    std::string error;
  };
  // The hang snippet's children sleep 30 s, so a build that waited for them would break the 10 s
  // limit below.
  const std::string rec = temp_.file("rec");
  // Records the script's own pid and that of a child it starts, then waits.
  const std::string hang = "sleep 30 & echo \"$$ $!\" >> '" + rec + "/pids'; : > '" + rec + "/ready'; wait\n";
  const std::string make_sources =
      "mkdir -p \"$2\"; : > \"$2/func_table.cpp\"; i=0; while [ $i -lt 9 ]; do : > \"$2/f$i.cpp\"; i=$((i+1)); done\n";
  const std::string logs = kit_dir_ + "/work/logs";
  const std::vector<Phase> phases = {
      {"translate", hang, ": > \"$out\"\n", "translating the game code failed (cancelled); see " + logs + "/recomp.log"},
      {"compile", make_sources, "[ -n \"$src\" ] || exit 0\n" + hang, "cancelled"},
      {"link", make_sources, "[ -n \"$src\" ] && { : > \"$out\"; exit 0; }\n" + hang,
       "linking failed (cancelled); see " + logs + "/link.log"},
  };
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.name);
    // Clearing rec stops the previous phase's ready marker from cancelling this build early and
    // keeps its pids out of this phase's list.
    fs::remove_all(rec);
    fs::create_directories(rec);
    std::string recomp = write_script(tools_ + "/recomp_" + phase.name + ".sh", phase.recomp_body);
    std::string compiler =
        write_script(tools_ + "/cc_" + phase.name + ".sh", std::string(kCompilerPrologue) + phase.cc_body);
    BuildKit kit = make_kit({{"recomp", recomp}, {"compiler", compiler}});
    write_text(exe_, "old game");
    // build_cancelled_at leaves cancel_ true, so it is cleared before each phase.
    cancel_ = false;
    std::string error;
    double seconds = 0;
    EXPECT_FALSE(build_cancelled_at(kit, rec + "/ready", error, seconds));
    EXPECT_EQ(error, phase.error);
    EXPECT_LT(seconds, 10.0);
    std::vector<std::string> pids = lines_of(read_text(rec + "/pids"));
    ASSERT_FALSE(pids.empty());
    for (const std::string& line : pids) {
      long parent = 0, child = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "%ld %ld", &parent, &child), 2) << line;
      // Both the script and the sleep it started must end, not only the process the builder
      // launched directly.
      EXPECT_TRUE(tl::test::build::process_ends(parent)) << parent;
      EXPECT_TRUE(tl::test::build::process_ends(child)) << child;
    }
    EXPECT_EQ(read_text(exe_), "old game");
    // A cancelled link leaves no half-written .new beside the kept executable.
    EXPECT_FALSE(fs::exists(exe_ + ".new"));
  }
}

}  // namespace
