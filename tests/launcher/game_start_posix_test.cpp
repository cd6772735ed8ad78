// The game start and the process calls, with shell scripts standing in for
// the game. (The file chooser is the window's: tests/window.)
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "platform/desktop.h"
#include "platform/program.h"
#include "tests/launcher/install_folder.h"

namespace {

using launcher::LauncherApp;
using launcher::MenuItem;
using tl::test::InstallFolder;
using tl::test::lines_of;

void write_script(const InstallFolder& folder, const std::string& name, const std::string& body) {
  folder.write_text(name, "#!/bin/sh\n" + body);
  std::filesystem::permissions(folder.fs_path(name), std::filesystem::perms::owner_all);
}

// A game that writes, one per line: its working folder, its own name, its
// session id, then each argument; into `record` (moved into place whole).
std::string game_script(const std::string& record) {
  return "{ pwd; echo \"$0\"; cut -d' ' -f6 /proc/$$/stat; for a in \"$@\"; do echo \"$a\"; done; } > '" + record +
         ".part'\nmv '" + record + ".part' '" + record + "'\n";
}

struct GameStart : ::testing::Test {
  InstallFolder folder;
  std::string record = folder.path("record.txt");

  GameStart() {
    // Installed without a build kit: Play is offered.
    folder.write_text("game_data/sys/main.dol", "dol");
    folder.write_text("launcher.ini", InstallFolder::ini("/d.iso", std::string(40, 'a'), "GQXE7W", true, false));
  }

  // Plays and returns the game's record.
  std::vector<std::string> play(LauncherApp& app) {
    app.activate(MenuItem::Play);
    EXPECT_EQ(app.message, "");
    EXPECT_TRUE(tl::test::wait_until([&] { return folder.exists("record.txt"); }));
    std::vector<std::string> lines = lines_of(folder.read_text("record.txt"));
    std::filesystem::remove(folder.fs_path("record.txt"));
    return lines;
  }
};

TEST_F(GameStart, GameRunsDetachedInTheLaunchersFolderWithItsArguments) {
  write_script(folder, "TinLantern-Game", game_script(record));
  LauncherApp app(folder.root);
  ASSERT_TRUE(app.is_enabled(MenuItem::Play));
  const std::string own_session = std::to_string(getsid(0));
  std::vector<std::string> lines = play(app);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], std::filesystem::canonical(folder.temp.path()).string());
  EXPECT_EQ(lines[1], folder.path("TinLantern-Game"));
  EXPECT_NE(lines[2], own_session);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
            (std::vector<std::string>{"--data", folder.path("game_data")}));
  // Close On Launch off: the launcher stays and can start the game again,
  // and the settings were written unchanged.
  EXPECT_FALSE(app.quit_requested);
  EXPECT_EQ(folder.read_text("launcher.ini"), InstallFolder::ini("/d.iso", std::string(40, 'a'), "GQXE7W", true, false));

  app.activate(MenuItem::Fullscreen);
  app.activate(MenuItem::CloseOnLaunch);
  lines = play(app);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()),
            (std::vector<std::string>{"--data", folder.path("game_data"), "--fullscreen"}));
  EXPECT_TRUE(app.quit_requested);
  // Both games ended and none of them is left as a child of ours.
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(GameStart, NewestGameNameWinsAndOnlyFilesCount) {
  struct Case {
    std::vector<std::string> scripts;
    std::vector<std::string> folders;
    std::string started;
  };
  const std::vector<Case> cases = {
      {{"ggfq-port"}, {}, "ggfq-port"},
      {{"ggfq-port", "TinLantern-Game"}, {}, "TinLantern-Game"},
      {{"ggfq-port", "GallantLantern-Game"}, {"TinLantern-Game"}, "GallantLantern-Game"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.started);
    for (const char* name : {"TinLantern-Game", "GallantLantern-Game", "ggfq-port"})
      std::filesystem::remove_all(folder.fs_path(name));
    for (const std::string& name : c.scripts) write_script(folder, name, game_script(record));
    for (const std::string& name : c.folders) std::filesystem::create_directory(folder.fs_path(name));
    LauncherApp app(folder.root);
    EXPECT_EQ(app.find_game_exe(), folder.path(c.started));
    std::vector<std::string> lines = play(app);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], folder.path(c.started));
  }
}

TEST_F(GameStart, FailedStartKeepsTheLauncherOpen) {
  // Present but not executable.
  folder.write_text("TinLantern-Game", "#!/bin/sh\n");
  folder.write_text("launcher.ini", "installed=1\n");
  LauncherApp app(folder.root);
  ASSERT_TRUE(app.settings.close_on_launch);
  app.activate(MenuItem::Play);
  EXPECT_EQ(app.message, "Launch failed: cannot start " + folder.path("TinLantern-Game") + " (permission denied)");
  EXPECT_TRUE(app.message_is_error);
  EXPECT_FALSE(app.quit_requested);
  EXPECT_EQ(folder.read_text("launcher.ini"), "installed=1\n");  // not written
}

TEST(Desktop, StartAndWaitReportExitCodesAndFailures) {
  InstallFolder folder;
  write_script(folder, "exit3", "pwd > \"$1\"\nexit 3\n");
  write_script(folder, "killed", "kill -9 $$\n");
  std::string error;
  EXPECT_EQ(platform::run_and_wait({folder.path("exit3"), folder.path("cwd.txt")}, folder.path(""), error), 3);
  EXPECT_EQ(folder.read_text("cwd.txt"), std::filesystem::canonical(folder.temp.path()).string() + "\n");
  EXPECT_EQ(platform::run_and_wait({folder.path("killed")}, folder.root, error), 128 + 9);
  EXPECT_EQ(error, "");

  EXPECT_EQ(platform::run_and_wait({folder.path("absent")}, folder.root, error), -1);
  EXPECT_EQ(error, "cannot start " + folder.path("absent") + " (no such file)");
  error.clear();
  EXPECT_FALSE(platform::start_detached({folder.path("absent")}, folder.root, error));
  EXPECT_EQ(error, "cannot start " + folder.path("absent") + " (no such file)");
  EXPECT_FALSE(platform::start_detached({folder.path("exit3")}, folder.path("no such folder"), error));
  EXPECT_EQ(error, "cannot start " + folder.path("exit3") + " (working folder: no such file)");
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);  // no child left behind

  // The folder of the running test program.
  EXPECT_TRUE(std::filesystem::is_regular_file(platform::exe_dir() + "/launcher_game_start_posix_test"));
  EXPECT_STREQ(platform::exe_suffix(), "");
}

}  // namespace
