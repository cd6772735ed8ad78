// The game start through the system's process call, with a stand-in game
// that records its working folder and arguments, in a folder whose name has
// spaces and non-ASCII letters.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "platform/program.h"
#include "tests/launcher/install_folder.h"

namespace {

using launcher::LauncherApp;
using launcher::MenuItem;
using tl::test::InstallFolder;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

struct GameStartTest : ::testing::Test {
  InstallFolder folder;
  const std::string sub = "Gus Spiel \xC3\x9F";  // the launcher's folder
  std::string root = folder.path(sub);
  std::string game = root + "/TinLantern-Game" + platform::exe_suffix();

  GameStartTest() {
    folder.write_text(sub + "/game_data/sys/main.dol", "dol");
    folder.write_text(sub + "/launcher.ini", InstallFolder::ini("", "", "", true, false, false));
    std::filesystem::copy_file(TL_RECORD_GAME, platform::path_from_utf8(game));
  }

  std::vector<std::string> play(LauncherApp& app) {
    app.activate(MenuItem::Play);
    EXPECT_EQ(app.message, "");
    // Until the record can be read whole: on Windows a name can still be seen
    // for a moment after a remove and not opened.
    std::vector<std::string> lines;
    EXPECT_TRUE(tl::test::wait_until([&] {
      lines = lines_of(folder.read_text(sub + "/record.txt"));
      return lines.size() >= 2;
    })) << (lines.empty() ? std::string() : lines[0]);
    std::filesystem::remove(folder.fs_path(sub + "/record.txt"));
    return lines;
  }
};

TEST_F(GameStartTest, GameGetsTheDataFolderAndRunsInTheLaunchersFolder) {
  LauncherApp app(root);
  ASSERT_EQ(app.find_game_exe(), game);
  std::vector<std::string> lines = play(app);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(std::filesystem::equivalent(platform::path_from_utf8(lines[0]), platform::path_from_utf8(root)))
      << lines[0];
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"--data", root + "/game_data"}));
  EXPECT_FALSE(app.quit_requested);

  app.activate(MenuItem::Fullscreen);
  app.activate(MenuItem::CloseOnLaunch);
  lines = play(app);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"--data", root + "/game_data", "--fullscreen"}));
  EXPECT_TRUE(app.quit_requested);
}

TEST_F(GameStartTest, ForegroundRunPassesTheExitCodeThrough) {
  std::string error;
  EXPECT_EQ(platform::run_and_wait({game, "--exit", "7"}, root, error), 7);
  EXPECT_EQ(error, "");
  EXPECT_EQ(platform::run_and_wait({root + "/absent" + platform::exe_suffix()}, root, error), -1);
  EXPECT_FALSE(error.empty());
}

}  // namespace
