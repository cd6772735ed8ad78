// Putting a reinstalled game in place: an interruption after any step of the
// replacement (a kill, a power cut) leaves the old pair or the new one once
// the next start has finished or undone it, never new files beside the old
// executable; a step that fails undoes the others.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/install_swap.h"
#include "platform/program.h"
#include "platform/process.h"
#include "tests/launcher/install_folder.h"

namespace {

using launcher::InstallPaths;
using tl::test::InstallFolder;

const std::string kExe = std::string("TinLantern-Game") + platform::exe_suffix();

// An installation with an old pair (unless `had_data` is false: a first
// install) and a complete new pair beside it.
struct SwapFolder {
  InstallFolder folder;
  InstallPaths paths = launcher::install_paths(folder.path("game_data"), folder.path(kExe));

  explicit SwapFolder(bool had_data) {
    if (had_data) {
      folder.write_text("game_data/sys/main.dol", "old dol");
      folder.write_text("game_data/files/old_only.txt", "old");
      folder.write_text(kExe, "old exe");
    }
    folder.write_text("game_data.new/sys/main.dol", "new dol");
    folder.write_text(kExe + ".new", "new exe");
    folder.write_text("launcher.ini", InstallFolder::ini("/d.iso", "abc", "GQXE7W", had_data));
  }
  std::string dol() const { return folder.read_text("game_data/sys/main.dol"); }
  std::string exe() const { return folder.read_text(kExe); }
};

TEST(InstallSwap, AnInterruptionAfterAnyStepLeavesTheOldPairOrTheNewOne) {
  for (bool with_exe : {true, false}) {
    for (bool had_data : {true, false}) {
      const size_t count = launcher::swap_steps(SwapFolder(had_data).paths, with_exe).size();
      for (size_t done = 0; done <= count; ++done) {
        SCOPED_TRACE(testing::Message() << "with_exe " << with_exe << ", had_data " << had_data << ", " << done
                                        << " of " << count << " steps");
        SwapFolder f(had_data);
        bool committed = false;
        const std::vector<launcher::SwapStep> steps = launcher::swap_steps(f.paths, with_exe);
        for (size_t i = 0; i < done; ++i) {
          std::string error;
          ASSERT_TRUE(steps[i].run(error)) << error;
          committed = committed || steps[i].commits;
        }
        // The next start finds what the killed run left and sets it right.
        { launcher::LauncherApp app(f.folder.root); }
        EXPECT_FALSE(f.folder.exists("game_data.swap"));
        if (committed) {
          EXPECT_EQ(f.dol(), "new dol");
          EXPECT_EQ(f.exe(), with_exe ? "new exe" : had_data ? "old exe" : "<missing>");
          EXPECT_FALSE(f.folder.exists("game_data.new"));
        } else {
          EXPECT_EQ(f.dol(), had_data ? "old dol" : "<missing>");
          EXPECT_EQ(f.folder.read_text("game_data/files/old_only.txt"), had_data ? "old" : "<missing>");
          EXPECT_EQ(f.exe(), had_data ? "old exe" : "<missing>");
          EXPECT_EQ(f.folder.read_text("game_data.new/sys/main.dol"), "new dol");
        }
        // Finishing again changes nothing; the next install clears the rest
        // (with a journal whose writing was killed halfway).
        std::string error;
        EXPECT_TRUE(launcher::finish_interrupted_install(f.paths, error)) << error;
        f.folder.write_text("game_data.swap.new", "half a journal");
        EXPECT_TRUE(launcher::remove_install_leftovers(f.paths, error)) << error;
        for (const char* leftover : {"game_data.new", "game_data.old", "game_data.swap", "game_data.swap.new"}) {
          EXPECT_FALSE(f.folder.exists(leftover)) << leftover;
        }
        EXPECT_FALSE(f.folder.exists(kExe + ".new"));
        EXPECT_EQ(f.dol(), committed ? "new dol" : had_data ? "old dol" : "<missing>");
      }
    }
  }
}

TEST(InstallSwap, CommitPutsThePairInPlaceAndLeavesNothingBeside) {
  SwapFolder f(true);
  std::string error;
  ASSERT_TRUE(launcher::commit_install(f.paths, true, error)) << error;
  EXPECT_EQ(f.dol(), "new dol");
  EXPECT_EQ(f.exe(), "new exe");
  EXPECT_FALSE(f.folder.exists("game_data/files/old_only.txt"));
  for (const std::string& name : {std::string("game_data.new"), std::string("game_data.old"),
                                  std::string("game_data.swap"), kExe + ".new"}) {
    EXPECT_FALSE(f.folder.exists(name)) << name;
  }
}

// The executable cannot take the old one's place (here a folder stands
// there; on Windows the running game): the files put in already go back.
TEST(InstallSwap, AFailedStepPutsTheOldPairBack) {
  SwapFolder f(true);
  std::filesystem::remove(f.folder.fs_path(kExe));
  f.folder.write_text(kExe + "/running", "the game");
  std::string error;
  EXPECT_FALSE(launcher::commit_install(f.paths, true, error));
  EXPECT_EQ(error.rfind("cannot ", 0), 0u) << error;
  EXPECT_NE(error.find(f.paths.exe), std::string::npos) << error;
  EXPECT_EQ(f.dol(), "old dol");
  EXPECT_EQ(f.folder.read_text(kExe + "/running"), "the game");
  EXPECT_EQ(f.folder.read_text("game_data.new/sys/main.dol"), "new dol");
  EXPECT_EQ(f.folder.read_text(kExe + ".new"), "new exe");
  EXPECT_FALSE(f.folder.exists("game_data.swap"));
  EXPECT_FALSE(f.folder.exists("game_data.old"));
}

// The game still runs while its reinstall is put in place. Where the system
// lets a running program's file be replaced (POSIX), the new pair goes in and
// the running game keeps its old file; where it does not (Windows), the
// replacement itself says why, and the old pair stays whole.
TEST(InstallSwap, ARunningGameIsReplacedOnlyWhereTheSystemAllowsIt) {
  SwapFolder f(true);
  std::filesystem::remove(f.folder.fs_path(kExe));
  std::filesystem::copy_file(TL_RECORD_GAME, f.folder.fs_path(kExe));
  std::string error;
  platform::ProcessHandle game =
      platform::start_process({f.paths.exe, "--sleep", "30"}, f.folder.root, f.folder.path("game.log"), error);
  ASSERT_TRUE(game) << error;
  ASSERT_TRUE(tl::test::wait_until([&] { return f.folder.exists("record.txt"); }));
  const bool replaced = launcher::commit_install(f.paths, true, error);
  if (std::string(platform::exe_suffix()) == ".exe") {
    EXPECT_FALSE(replaced);
    EXPECT_EQ(error, "cannot replace " + f.paths.exe + " (is the game still running?)");
    EXPECT_EQ(f.dol(), "old dol");
    EXPECT_EQ(f.folder.read_text(kExe + ".new"), "new exe");
    EXPECT_EQ(f.folder.read_text("game_data.new/sys/main.dol"), "new dol");
  } else {
    EXPECT_TRUE(replaced) << error;
    EXPECT_EQ(f.dol(), "new dol");
    EXPECT_EQ(f.exe(), "new exe");
  }
  EXPECT_FALSE(f.folder.exists("game_data.swap"));
  platform::kill_process(game);
}

TEST(InstallSwap, NothingIsTouchedWithoutACompleteNewPairOrWithAStrangeJournal) {
  SwapFolder f(true);
  std::filesystem::remove(f.folder.fs_path(kExe + ".new"));
  std::string error;
  EXPECT_FALSE(launcher::commit_install(f.paths, true, error));
  EXPECT_EQ(error, "nothing to install: " + f.paths.exe_new + " is missing");
  EXPECT_EQ(f.dol(), "old dol");
  EXPECT_FALSE(f.folder.exists("game_data.swap"));

  // A journal this launcher did not write is left for a person to look at.
  f.folder.write_text("game_data.swap", "something else\n");
  error.clear();
  EXPECT_FALSE(launcher::finish_interrupted_install(f.paths, error));
  EXPECT_EQ(error, "cannot read " + f.paths.journal + " (not a journal of this launcher)");
  EXPECT_EQ(f.dol(), "old dol");
  EXPECT_EQ(f.folder.read_text("game_data.new/sys/main.dol"), "new dol");
  launcher::LauncherApp app(f.folder.root);
  EXPECT_EQ(app.message, error);
  EXPECT_TRUE(app.message_is_error);
}

}  // namespace
