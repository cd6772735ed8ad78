// The whole product the way a user meets it: this build is installed into a
// folder with `cmake --install`, the folder is copied elsewhere, and the
// installed tinlantern takes the demo disc (plain and every container) from
// the image to a running native game whose output is compared with the demo
// program's known text. Also: a toolchain fetched from a loopback server, and
// Ctrl-C during a build.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "launcher/builder/sha256.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "tests/builder/loopback_server.h"
#include "tests/support/kit_folder.h"
#include "tests/support/temp_dir.h"
#include "tl_version.h"

namespace fs = std::filesystem;

namespace {

// Reads the whole file as bytes; a missing file yields an empty string, which callers treat as not
// written yet.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Single-quotes text for /bin/sh, turning each embedded quote into '\'' (close, escaped quote,
// reopen). For example, it's becomes 'it'\''s', so a path with spaces or quotes stays one
// argument.
std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

class Pipeline : public ::testing::Test {
 protected:
  // Installs the build once for the whole suite. The exit status is stored rather than asserted,
  // because SetUpTestSuite cannot fail a test; each test's SetUp checks it and shows the install
  // log.
  static void SetUpTestSuite() {
    root_ = new tl::test::TempDir();
    installed_ = root_->path() / "installed";
    const std::string command = quoted(TL_CMAKE_COMMAND) + " --install " + quoted(TL_BUILD_DIR) + " --prefix " +
                                quoted(installed_.string()) + " > " + quoted(root_->file("install.log")) + " 2>&1";
    install_code_ = std::system(command.c_str());
  }
  // Deleting root_ removes the temporary folder, including the installation and every copy made
  // from it.
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }

  void SetUp() override {
    ASSERT_EQ(install_code_, 0) << read_text(root_->path() / "install.log");
    ASSERT_TRUE(fs::is_regular_file(installed_ / "tinlantern"));
    // The demo program's known output, which every played game must print exactly.
    expected_ = read_text(TL_DEMO_EXPECTED);
    ASSERT_FALSE(expected_.empty());
  }

  // A copy of the installed folder under a new name: the installation is
  // used from somewhere else than where it was installed.
  fs::path fresh_folder(const std::string& name) {
    // Removes any folder of the same name first, so that fs::copy does not fail on files that
    // already exist.
    fs::path folder = root_->path() / name;
    fs::remove_all(folder);
    fs::copy(installed_, folder, fs::copy_options::recursive);
    return folder;
  }

  // Runs the folder's tinlantern from another working folder, output to files.
  Outcome tinlantern(const fs::path& folder, const std::vector<std::string>& args) {
    // Running from / shows that tinlantern finds its kit and files from its own location, not from
    // the working folder.
    std::string command = "cd / && " + quoted((folder / "tinlantern").string());
    for (const std::string& arg : args) command += " " + quoted(arg);
    const fs::path out = root_->path() / "out.txt";
    const fs::path err = root_->path() / "err.txt";
    command += " > " + quoted(out.string()) + " 2> " + quoted(err.string());
    Outcome r;
    const int status = std::system(command.c_str());
    // A run ended by a signal has no exit status, so -1 is recorded instead.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_text(out);
    r.err = read_text(err);
    return r;
  }

  // install <image> then play: the game's output is the demo program's text.
  void install_and_play(const fs::path& folder, const std::string& image) {
    Outcome r = tinlantern(folder, {"install", image});
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    // The first line names the known dump, so the image was matched, not just accepted.
    EXPECT_TRUE(r.out.rfind("Verified: Tin Lantern demo disc (generated)\n", 0) == 0) << r.out;
    EXPECT_TRUE(r.out.ends_with("\nThe game was built on this PC. Press Play!\n")) << r.out;
    EXPECT_TRUE(fs::is_regular_file(folder / "game_data" / "sys" / "main.dol"));
    r = tinlantern(folder, {"play"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, expected_);
  }

  // Shared by all tests: the temporary root, the installed folder and the install command's exit
  // status.
  static tl::test::TempDir* root_;
  static fs::path installed_;
  static int install_code_;
  std::string expected_;
};

tl::test::TempDir* Pipeline::root_ = nullptr;
fs::path Pipeline::installed_;
int Pipeline::install_code_ = -1;

std::string demo_image(const std::string& extension) { return std::string(TL_DEMO_DIR) + "/gallant_gus_demo." + extension; }

TEST_F(Pipeline, InstalledFolderHoldsTheProduct) {
  // Both executables, the dump list, the kit description, the translator, and the runtime header
  // and libraries the game is linked against.
  for (const char* file : {"tinlantern", "discutil", "known_dumps.txt", "build-kit/kit.ini", "build-kit/dolxlate",
                           "build-kit/runtime/include/ggfq/ppc_context.h", "build-kit/runtime/lib/libggfq_main.a",
                           "build-kit/runtime/lib/libggfq_runtime.a", "build-kit/runtime/lib/libgc_dol.a",
                           "build-kit/runtime/lib/libtl_platform.a", "build-kit/runtime/lib/libboost_context.a"}) {
    EXPECT_TRUE(fs::is_regular_file(installed_ / file)) << file;
  }
  Outcome r = tinlantern(installed_, {"status"});
  EXPECT_EQ(r.code, 0);
  // A fresh installation knows no disc. The kit is found in its build-kit folder, and the compiler
  // is the system one at /usr/bin/c++.
  EXPECT_EQ(r.out, "disc: none\nverification: none\ninstalled: no\nbuilt: no\nkit: " + (installed_ / "build-kit").string() +
                       "\ncompiler: /usr/bin/c++\nversion: " TL_VERSION "\n");
}

TEST_F(Pipeline, PlainImageAndEveryContainerFromImageToRunningGame) {
  for (const char* extension : {"iso", "ciso", "gcz", "wia", "rvz"}) {
    SCOPED_TRACE(extension);
    const fs::path folder = fresh_folder(std::string("play_") + extension);
    install_and_play(folder, demo_image(extension));
    // Only the plain image gets the status, rebuild and fullscreen checks; the containers are
    // checked only for install and play.
    if (std::string(extension) == "iso") {
      Outcome r = tinlantern(folder, {"status"});
      EXPECT_NE(r.out.find("\nverification: Verified, Tin Lantern demo disc (generated) (sha1 "), std::string::npos)
          << r.out;
      EXPECT_NE(r.out.find("\ninstalled: " + (folder / "game_data").string() + "\nbuilt: " +
                           (folder / "TinLantern-Game").string() + "\n"),
                std::string::npos)
          << r.out;
      // An explicit rebuild goes through the same build and still plays.
      r = tinlantern(folder, {"build"});
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, "The game was built on this PC. Press Play!\n");
      r = tinlantern(folder, {"play", "--fullscreen"});
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, expected_);
    }
    // Each case's copy is removed, so copies do not pile up across the five formats.
    fs::remove_all(folder);
  }
}

TEST_F(Pipeline, ToolchainDownloadedFromALoopbackServer) {
  const fs::path folder = fresh_folder("download");
  const fs::path served = root_->path() / "served";
  fs::create_directories(served);
  // The toolchain archive: one compiler entry, a script that hands its
  // arguments to the system's compiler, stored with its executable bit, in
  // the archive's one top folder (which unpacking leaves out).
  const std::string script = "#!/bin/sh\nexec /usr/bin/c++ \"$@\"\n";
  // Written to a file so the python command below can read it by path.
  write_text(root_->path() / "cxx.sh", script);
  const std::string zip = (served / "toolchain.zip").string();
  const std::string make_zip =
      "python3 -c 'import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED)\n"
      "i = zipfile.ZipInfo(\"loopback-cxx/bin/c++\")\n"
      "i.external_attr = 0o100755 << 16\n"
      "i.compress_type = zipfile.ZIP_DEFLATED\n"
      "z.writestr(i, open(sys.argv[2], \"rb\").read())\n"
      "z.close()' " +
      quoted(zip) + " " + quoted(root_->file("cxx.sh"));
  // external_attr keeps the Unix mode in its high 16 bits: 0o100755 is a regular file with
  // rwxr-xr-x, so the unpacked compiler can be executed.
  ASSERT_EQ(std::system(make_zip.c_str()), 0);
  const std::string sha256 = builder::sha256_file_hex(zip);
  // A hex SHA-256 is 64 characters; anything else means the archive could not be hashed.
  ASSERT_EQ(sha256.size(), 64u);

  tl::test::LoopbackServer server(served);
  // Port 0 means the server did not start, and error() says why.
  ASSERT_NE(server.port(), 0) << server.error();
  std::string error;
  ASSERT_TRUE(tl::test::edit_kit_ini((folder / "build-kit").string(),
                                     {{"toolchain_url", server.url("/files/toolchain.zip")},
                                      {"toolchain_sha256", sha256},
                                      {"toolchain_name", "Loopback C++"},
                                      {"compiler", "bin/c++"}},
                                     error))
      << error;
  Outcome r = tinlantern(folder, {"status"});
  // The archive is a few hundred bytes, so its size rounds down to 0 MiB; the compiler is not
  // fetched until a build needs it.
  EXPECT_NE(r.out.find("\ncompiler: Loopback C++, downloaded at the first build (about 0 MiB)\n"), std::string::npos)
      << r.out;

  install_and_play(folder, demo_image("iso"));
  // The archive's top folder loopback-cxx is dropped on unpacking, so bin/c++ lands directly under
  // build-kit/toolchain.
  EXPECT_TRUE(fs::is_regular_file(folder / "build-kit" / "toolchain" / "bin" / "c++"));
  r = tinlantern(folder, {"status"});
  EXPECT_NE(r.out.find("\ncompiler: " + (folder / "build-kit" / "toolchain" / "bin" / "c++").string() +
                       "\n"),
            std::string::npos)
      << r.out;
}

// A process counts as gone once it has ended, also while it waits to be reaped.
bool process_alive(const std::string& pid) {
  // /proc/<pid>/stat reads as pid, (name), state. The name may contain ')', so the last ')' is
  // used, and the state letter sits two characters after it. Z, a zombie, counts as gone; an empty
  // read means there is no such process.
  std::string stat = read_text("/proc/" + pid + "/stat");
  if (stat.empty()) return false;
  const size_t paren = stat.rfind(')');
  // A stat line that cannot be parsed counts as alive, so the check below fails rather than
  // passes.
  return paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'Z';
}

TEST_F(Pipeline, CtrlCDuringABuildCancelsAndKeepsThePreviousGame) {
  const fs::path folder = fresh_folder("cancel");
  install_and_play(folder, demo_image("iso"));
  // Kept to show that the cancelled build leaves the executable unchanged byte for byte.
  const std::string game_before = read_text(folder / "TinLantern-Game");
  ASSERT_FALSE(game_before.empty());

  // A compiler that never finishes: it notes its process id and waits.
  const fs::path pids = root_->path() / "compiler_pids";
  // Old ids from earlier runs would make the wait below end at once.
  fs::remove(pids);
  const fs::path slow = root_->path() / "slow_cxx.sh";
  // $$ is the shell's own id, and exec keeps that id for sleep, so the recorded id is the process
  // that must end.
  write_text(slow, "#!/bin/sh\necho $$ >> " + quoted(pids.string()) + "\nexec sleep 120\n");
  fs::permissions(slow, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  std::string error;
  ASSERT_TRUE(tl::test::edit_kit_ini((folder / "build-kit").string(), {{"compiler", slow.string()}}, error)) << error;

  const std::string log = root_->file("cancel.log");
  platform::ProcessHandle build =
      platform::start_process({(folder / "tinlantern").string(), "build"}, folder.string(), log, error);
  ASSERT_TRUE(build) << error;
  // Waits until the slow compiler has started, so the interrupt arrives while the build is really
  // compiling.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (read_text(pids).empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(read_text(pids).empty()) << read_text(log);
  // Only tinlantern gets SIGINT, as from Ctrl-C. The compiler is not signalled, so its absence
  // afterwards shows tinlantern ended it.
  ASSERT_EQ(::kill(static_cast<pid_t>(build.id()), SIGINT), 0);

  int32_t code = -1;
  const auto stop_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!platform::poll_process(build, code) && std::chrono::steady_clock::now() < stop_deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Kills a stuck run so the test cannot hang; code then stays -1 and the check below fails.
  if (std::chrono::steady_clock::now() >= stop_deadline) platform::kill_process(build);
  EXPECT_EQ(code, 1);
  EXPECT_NE(read_text(log).find("error: Building the game failed: cancelled\n"), std::string::npos) << read_text(log);
  // Each recorded compiler id must now be gone or a zombie.
  std::istringstream started(read_text(pids));
  std::string pid;
  while (started >> pid) EXPECT_FALSE(process_alive(pid)) << "compiler " << pid << " still runs";

  // The build was cancelled, so the previous executable must still be there and still play.
  EXPECT_EQ(read_text(folder / "TinLantern-Game"), game_before);
  Outcome r = tinlantern(folder, {"play"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, expected_);
}

}  // namespace
