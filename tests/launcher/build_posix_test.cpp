// Install and build through LauncherApp with the platform build kit made from
// this build tree: a real build of a fixture disc, the build-only path, and
// cancelling or closing while a (stand-in) compiler runs.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "platform/program.h"
#include "tests/launcher/install_folder.h"
#include "tests/support/kit_folder.h"

namespace {

using launcher::LauncherApp;
using launcher::MenuItem;
using launcher::TaskKind;
using tl::test::finish_task;
using tl::test::InstallFolder;

struct BuildTest : ::testing::Test {
  InstallFolder folder;
  std::string image = folder.path("disc.iso");
  std::string digest = folder.write_image("disc.iso", tl::test::small_disc());

  BuildTest() { folder.write_text("known_dumps.txt", "GQXE7W|" + digest + "|USA 1.0\n"); }

  void make_kit(const std::vector<std::pair<std::string, std::string>>& overrides = {}) {
    tl::test::KitFolderInputs in = tl::test::build_tree_kit_inputs();
    in.overrides.insert(in.overrides.end(), overrides.begin(), overrides.end());  // after the build tree's own
    std::string error;
    ASSERT_TRUE(tl::test::make_kit_folder(folder.path("build-kit"), in, error)) << error;
  }

  // Verified and installed, then the first build starts.
  void verify_and_install(LauncherApp& app) {
    app.verify_path(image);
    ASSERT_TRUE(finish_task(app));
    ASSERT_TRUE(app.is_enabled(MenuItem::Install));
    app.activate(MenuItem::Install);
  }

  // A compiler that notes its pid in compilers/ and then just waits.
  std::string hanging_compiler() {
    std::filesystem::create_directories(folder.fs_path("compilers"));
    folder.write_text("compiler", "#!/bin/sh\necho > '" + folder.path("compilers") + "'/$$\nexec sleep 60\n");
    std::filesystem::permissions(folder.fs_path("compiler"), std::filesystem::perms::owner_all);
    return folder.path("compiler");
  }
  std::vector<long> compiler_pids() const {
    std::vector<long> pids;
    for (const auto& entry : std::filesystem::directory_iterator(folder.fs_path("compilers")))
      pids.push_back(std::stol(entry.path().filename().string()));
    return pids;
  }
  static bool gone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }
};

TEST_F(BuildTest, InstallBuildsAGameThatRunsAndBuildGameOnlyBuilds) {
  make_kit();
  LauncherApp app(folder.root);
  ASSERT_TRUE(app.kit_ok);
  EXPECT_FALSE(app.kit_downloads_compiler());  // the system's compiler, nothing fetched
  verify_and_install(app);
  ASSERT_TRUE(tl::test::wait_until([&] { return app.task.load() != TaskKind::Install; }, 60000));
  EXPECT_EQ(app.progress_total.load(), 1000u);
  ASSERT_TRUE(finish_task(app, 300000));
  {
    std::lock_guard<std::mutex> lock(app.state_mutex);
    EXPECT_EQ(app.message, "The game was built on this PC. Press Play!");
    EXPECT_FALSE(app.message_is_error);
    EXPECT_FALSE(app.step_text.empty());
    EXPECT_TRUE(app.settings.installed);
  }
  const std::string exe = folder.path(std::string("TinLantern-Game") + platform::exe_suffix());
  EXPECT_EQ(app.find_game_exe(), exe);
  EXPECT_TRUE(app.is_enabled(MenuItem::Play));
  EXPECT_TRUE(app.is_enabled(MenuItem::Install));
  // The fixture program counts r3 up to 4 and returns: its exit code.
  std::string error;
  EXPECT_EQ(platform::run_and_wait(app.game_arguments(exe), folder.root, error), 4) << error;

  // Installed, executable gone: Install only builds; the game files are not
  // copied again (a changed file stays changed).
  std::filesystem::remove(platform::path_from_utf8(exe));
  folder.write_text("game_data/files/data/config.txt", "changed\n");
  EXPECT_FALSE(app.is_enabled(MenuItem::Play));
  app.activate(MenuItem::Install);
  EXPECT_EQ(app.task.load(), TaskKind::Build);
  ASSERT_TRUE(finish_task(app, 300000));
  EXPECT_EQ(app.message, "The game was built on this PC. Press Play!");
  EXPECT_EQ(folder.read_text("game_data/files/data/config.txt"), "changed\n");
  EXPECT_TRUE(std::filesystem::is_regular_file(platform::path_from_utf8(exe)));
}

TEST_F(BuildTest, CancelDuringTheBuildStopsTheCompilers) {
  make_kit({{"compiler", hanging_compiler()}});
  LauncherApp app(folder.root);
  ASSERT_TRUE(app.kit_ok);
  verify_and_install(app);
  ASSERT_TRUE(tl::test::wait_until([&] { return !compiler_pids().empty(); }, 60000));
  EXPECT_EQ(app.task.load(), TaskKind::Build);
  EXPECT_FALSE(app.is_enabled(MenuItem::Install));
  app.cancel_requested = true;
  ASSERT_TRUE(finish_task(app, 20000));
  for (long pid : compiler_pids()) EXPECT_TRUE(gone(pid)) << pid;
  std::lock_guard<std::mutex> lock(app.state_mutex);
  EXPECT_EQ(app.message, "Building the game failed: cancelled");
  EXPECT_TRUE(app.message_is_error);
  // The copied files and the game go in together or not at all: nothing is
  // installed, the copy is taken away again, the next Install copies anew.
  EXPECT_FALSE(app.settings.installed);
  EXPECT_FALSE(app.game_exe_exists());
  EXPECT_FALSE(folder.exists("game_data"));
  EXPECT_FALSE(folder.exists("game_data.new"));
  EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini(image, digest, "GQXE7W", false));
}

TEST_F(BuildTest, ClosingDuringTheBuildWaitsUntilTheBuilderHasStopped) {
  make_kit({{"compiler", hanging_compiler()}});
  {
    LauncherApp app(folder.root);
    verify_and_install(app);
    ASSERT_TRUE(tl::test::wait_until([&] { return !compiler_pids().empty(); }, 60000));
  }
  for (long pid : compiler_pids()) EXPECT_TRUE(gone(pid)) << pid;
  // The next start finds nothing installed (the disc is remembered, to be
  // verified again) and no copy left behind.
  LauncherApp app(folder.root);
  EXPECT_FALSE(app.settings.installed);
  EXPECT_EQ(app.settings.rom_path, image);
  EXPECT_FALSE(app.is_enabled(MenuItem::Play));
  EXPECT_FALSE(folder.exists("game_data"));
  EXPECT_FALSE(folder.exists("game_data.new"));
}

}  // namespace
