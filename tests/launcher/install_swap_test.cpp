// Putting a reinstalled game in place: an interruption after any step of the
// replacement (a kill) leaves the old pair or the new one once the next start
// has finished or undone it, never new files beside the old executable, and
// the settings say which is installed; a step that fails undoes the others; a
// damaged journal is decided by the folders where they leave no doubt.
// (A real power cut, which can lose what was not flushed, cannot be caused
// here: these tests stop the steps in order, as a kill does.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/app.h"
#include "launcher/install_swap.h"
#include "platform/folder_lock.h"
#include "platform/program.h"
#include "platform/process.h"
#include "tests/launcher/install_folder.h"

namespace {

using launcher::InstallPaths;
using tl::test::InstallFolder;

const std::string kExe = std::string("TinLantern-Game") + platform::exe_suffix();
const std::string kOldDisc(40, 'a');
const std::string kNewDisc(40, 'b');

// An installation with an old pair from kOldDisc (unless `had_data` is
// false: a first install), kNewDisc remembered since, and a complete new pair
// from it beside the old one.
struct SwapFolder {
  InstallFolder folder;
  InstallPaths paths =
      launcher::install_paths(folder.path("game_data"), folder.path(kExe), folder.path("launcher.ini"));
  std::string settings_before;

  explicit SwapFolder(bool had_data) {
    if (had_data) {
      folder.write_text("game_data/sys/main.dol", "old dol");
      folder.write_text("game_data/files/old_only.txt", "old");
      folder.write_text(kExe, "old exe");
    }
    folder.write_text("game_data.new/sys/main.dol", "new dol");
    folder.write_text(kExe + ".new", "new exe");
    settings_before = InstallFolder::ini("/d.iso", kNewDisc, "GQXE7W", had_data) +
                      (had_data ? "installed_sha1=" + kOldDisc + "\n" : "");
    folder.write_text("launcher.ini", settings_before);
  }
  std::string dol() const { return folder.read_text("game_data/sys/main.dol"); }
  std::string exe() const { return folder.read_text(kExe); }
  // The temporary files writers leave beside the executable, the journal and
  // the settings.
  std::vector<std::string> temps() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.fs_path(""))) {
      const std::string name = platform::path_to_utf8(entry.path().filename());
      for (const std::string& base : {kExe, std::string("game_data.swap"), std::string("launcher.ini")}) {
        if (platform::is_temp_name_of(name, base)) names.push_back(name);
      }
    }
    return names;
  }
};

TEST(InstallSwap, AnInterruptionAfterAnyStepLeavesTheOldPairOrTheNewOne) {
  for (bool with_exe : {true, false}) {
    for (bool had_data : {true, false}) {
      const size_t count = launcher::swap_steps(SwapFolder(had_data).paths, with_exe, kNewDisc).size();
      for (size_t done = 0; done <= count; ++done) {
        SCOPED_TRACE(testing::Message() << "with_exe " << with_exe << ", had_data " << had_data << ", " << done
                                        << " of " << count << " steps");
        SwapFolder f(had_data);
        bool committed = false;
        const std::vector<launcher::SwapStep> steps = launcher::swap_steps(f.paths, with_exe, kNewDisc);
        for (size_t i = 0; i < done; ++i) {
          std::string error;
          ASSERT_TRUE(steps[i].run(error)) << error;
          committed = committed || steps[i].commits;
        }
        // The next start finds what the killed run left and sets it right.
        {
          launcher::LauncherApp app(f.folder.root);
          EXPECT_FALSE(app.message_is_error) << app.message;
          EXPECT_EQ(app.settings.installed, committed || had_data);
        }
        EXPECT_FALSE(f.folder.exists("game_data.swap"));
        EXPECT_FALSE(f.folder.exists("game_data.old"));
        EXPECT_EQ(f.temps(), std::vector<std::string>());
        if (committed) {
          EXPECT_EQ(f.dol(), "new dol");
          EXPECT_EQ(f.exe(), with_exe ? "new exe" : had_data ? "old exe" : "<missing>");
          EXPECT_FALSE(f.folder.exists("game_data.new"));
          // Installed, from the new disc (the remembered one).
          EXPECT_EQ(f.folder.read_text("launcher.ini"), InstallFolder::ini("/d.iso", kNewDisc, "GQXE7W", true));
        } else {
          EXPECT_EQ(f.dol(), had_data ? "old dol" : "<missing>");
          EXPECT_EQ(f.folder.read_text("game_data/files/old_only.txt"), had_data ? "old" : "<missing>");
          EXPECT_EQ(f.exe(), had_data ? "old exe" : "<missing>");
          EXPECT_EQ(f.folder.read_text("game_data.new/sys/main.dol"), "new dol");
          // A staged executable went back to its name (or a stage killed
          // before the journal was tidied away with the other temporaries).
          const bool staged_lost = with_exe && done == 2;
          EXPECT_EQ(f.folder.read_text(kExe + ".new"), staged_lost ? "<missing>" : "new exe");
          EXPECT_EQ(f.folder.read_text("launcher.ini"), f.settings_before);
        }
        // Finishing again changes nothing; the next install clears the rest.
        std::string error;
        std::string note;
        EXPECT_TRUE(launcher::finish_interrupted_install(f.paths, error, note)) << error;
        EXPECT_TRUE(launcher::remove_install_leftovers(f.paths, error)) << error;
        for (const char* leftover : {"game_data.new", "game_data.old", "game_data.swap"}) {
          EXPECT_FALSE(f.folder.exists(leftover)) << leftover;
        }
        EXPECT_FALSE(f.folder.exists(kExe + ".new"));
        EXPECT_EQ(f.dol(), committed ? "new dol" : had_data ? "old dol" : "<missing>");
      }
    }
  }
}

TEST(InstallSwap, CommitPutsThePairInPlaceRecordsItAndLeavesNothingBeside) {
  SwapFolder f(true);
  std::string error;
  ASSERT_TRUE(launcher::commit_install(f.paths, true, kNewDisc, error)) << error;
  EXPECT_EQ(f.dol(), "new dol");
  EXPECT_EQ(f.exe(), "new exe");
  EXPECT_FALSE(f.folder.exists("game_data/files/old_only.txt"));
  EXPECT_EQ(f.folder.read_text("launcher.ini"), InstallFolder::ini("/d.iso", kNewDisc, "GQXE7W", true));
  for (const std::string& name : {std::string("game_data.new"), std::string("game_data.old"),
                                  std::string("game_data.swap"), kExe + ".new"}) {
    EXPECT_FALSE(f.folder.exists(name)) << name;
  }
  EXPECT_EQ(f.temps(), std::vector<std::string>());
}

// The executable cannot take the old one's place (here a folder stands
// there; on Windows the running game): the files put in already go back, and
// so does the new executable.
TEST(InstallSwap, AFailedStepPutsTheOldPairBack) {
  SwapFolder f(true);
  std::filesystem::remove(f.folder.fs_path(kExe));
  f.folder.write_text(kExe + "/running", "the game");
  std::string error;
  EXPECT_FALSE(launcher::commit_install(f.paths, true, kNewDisc, error));
  EXPECT_EQ(error.rfind("cannot ", 0), 0u) << error;
  EXPECT_NE(error.find(f.paths.exe), std::string::npos) << error;
  EXPECT_EQ(f.dol(), "old dol");
  EXPECT_EQ(f.folder.read_text(kExe + "/running"), "the game");
  EXPECT_EQ(f.folder.read_text("game_data.new/sys/main.dol"), "new dol");
  EXPECT_EQ(f.folder.read_text(kExe + ".new"), "new exe");
  EXPECT_EQ(f.folder.read_text("launcher.ini"), f.settings_before);
  EXPECT_FALSE(f.folder.exists("game_data.swap"));
  EXPECT_FALSE(f.folder.exists("game_data.old"));
  EXPECT_EQ(f.temps(), std::vector<std::string>());
}

// The game still runs while its reinstall is put in place (started without
// the launcher, which refuses to install beside a running game). Where the
// system lets a running program's file be replaced (POSIX), the new pair
// goes in and the running game keeps its old file; where it does not
// (Windows), the replacement itself says why, and the old pair stays whole.
TEST(InstallSwap, ARunningGameIsReplacedOnlyWhereTheSystemAllowsIt) {
  SwapFolder f(true);
  std::filesystem::remove(f.folder.fs_path(kExe));
  std::filesystem::copy_file(TL_RECORD_GAME, f.folder.fs_path(kExe));
  std::string error;
  platform::ProcessHandle game =
      platform::start_process({f.paths.exe, "--sleep", "30"}, f.folder.root, f.folder.path("game.log"), error);
  ASSERT_TRUE(game) << error;
  ASSERT_TRUE(tl::test::wait_until([&] { return f.folder.exists("record.txt"); }));
  const bool replaced = launcher::commit_install(f.paths, true, kNewDisc, error);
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

TEST(InstallSwap, NothingIsTouchedWithoutACompleteNewPair) {
  SwapFolder f(true);
  std::filesystem::remove(f.folder.fs_path(kExe + ".new"));
  std::string error;
  EXPECT_FALSE(launcher::commit_install(f.paths, true, kNewDisc, error));
  EXPECT_EQ(error, "nothing to install: " + f.paths.exe_new + " is missing");
  EXPECT_EQ(f.dol(), "old dol");
  EXPECT_FALSE(f.folder.exists("game_data.swap"));
}

// A journal that cannot be read: empty, garbage, a folder, too large, or
// naming a staged file outside the folder. (A FIFO: regular_files_posix_test.)
TEST(InstallSwap, ADamagedJournalIsDecidedByTheFoldersWhereTheyLeaveNoDoubt) {
  struct Journal {
    const char* name;
    std::string text;  // written as the journal; "<folder>" makes a folder of it
  };
  const std::vector<Journal> journals = {
      {"empty", ""},
      {"garbage", "\x01\x02 not a journal\n"},
      {"a folder", "<folder>"},
      {"too large", "with_exe=1\nhad_data=1\n" + std::string(8192, '#') + "\n"},
      {"a staged path", "with_exe=1\nhad_data=1\nstaged=../elsewhere\n"},
  };
  enum class Expect { Restored, Kept, Unclear };
  struct State {
    const char* name;
    bool data, old, old_complete;
    Expect expect;
  };
  const std::vector<State> states = {
      // The old files were moved aside and the new ones had not come in: the
      // commit, later in the order, cannot have happened.
      {"old files aside", false, true, true, Expect::Restored},
      {"nothing moved yet", true, false, false, Expect::Kept},
      {"no game at all", false, false, false, Expect::Kept},
      {"both folders", true, true, true, Expect::Unclear},
      {"an incomplete old copy", false, true, false, Expect::Unclear},
  };
  for (const Journal& journal : journals) {
    for (const State& state : states) {
      SCOPED_TRACE(std::string(journal.name) + ", " + state.name);
      SwapFolder f(true);
      std::filesystem::remove_all(f.folder.fs_path("game_data"));
      if (state.data) f.folder.write_text("game_data/sys/main.dol", "in place dol");
      if (state.old) {
        f.folder.write_text(state.old_complete ? "game_data.old/sys/main.dol" : "game_data.old/files/x", "old dol");
      }
      if (journal.text == "<folder>") {
        f.folder.write_text("game_data.swap/inside", "x");
      } else {
        f.folder.write_text("game_data.swap", journal.text);
      }
      launcher::LauncherApp app(f.folder.root);
      const std::string message = app.message;
      EXPECT_EQ(message.rfind("the install journal is damaged: cannot read " + f.paths.journal + " (", 0), 0u)
          << message;
      switch (state.expect) {
        case Expect::Restored:
          EXPECT_FALSE(app.message_is_error);
          EXPECT_TRUE(message.ends_with("; the previous game's files were put back from " + f.paths.data_old +
                                        " into " + f.paths.data + "."))
              << message;
          EXPECT_EQ(f.dol(), "old dol");
          EXPECT_FALSE(f.folder.exists("game_data.old"));
          EXPECT_FALSE(f.folder.exists("game_data.swap"));
          EXPECT_TRUE(app.settings.installed);  // and so it plays
          break;
        case Expect::Kept:
          EXPECT_FALSE(app.message_is_error);
          EXPECT_FALSE(f.folder.exists("game_data.swap"));
          EXPECT_EQ(f.dol(), state.data ? "in place dol" : "<missing>");
          break;
        case Expect::Unclear:
          // The folders are named with what to do; nothing is moved, and an
          // install says the same.
          EXPECT_TRUE(app.message_is_error);
          EXPECT_NE(message.find("game_data.old"), std::string::npos) << message;
          // Named twice: what cannot be read, and what to remove at the end.
          EXPECT_NE(message.find(f.paths.journal, message.find(f.paths.journal) + 1), std::string::npos) << message;
          EXPECT_TRUE(f.folder.exists("game_data.swap"));
          EXPECT_EQ(f.dol(), state.data ? "in place dol" : "<missing>");
          EXPECT_TRUE(f.folder.exists("game_data.old"));
          {
            std::string error;
            std::string note;
            EXPECT_FALSE(launcher::finish_interrupted_install(f.paths, error, note));
            EXPECT_EQ(error, message);
          }
          break;
      }
    }
  }
}

// A game running beside an unfinished replacement (started by hand): the
// start leaves everything as it is and says when it will be put right.
TEST(InstallSwap, AnUnfinishedReplacementWaitsForTheRunningGame) {
  SwapFolder f(true);
  std::string error;
  const std::vector<launcher::SwapStep> steps = launcher::swap_steps(f.paths, true, kNewDisc);
  for (size_t i = 0; i < 4; ++i) ASSERT_TRUE(steps[i].run(error)) << error;  // up to the old files moved aside
  ASSERT_TRUE(f.folder.exists("game_data.old"));
  {
    platform::FolderLock game;
    ASSERT_EQ(game.try_lock_shared(f.folder.root, error), platform::FolderLock::Result::Taken) << error;
    launcher::LauncherApp app(f.folder.root);
    EXPECT_EQ(app.message, "A replacement of the game was left unfinished (" + f.paths.journal +
                               "); it is finished or undone at the next start or install once the game is closed.");
    EXPECT_FALSE(app.message_is_error);
    EXPECT_TRUE(f.folder.exists("game_data.old"));
    EXPECT_TRUE(f.folder.exists("game_data.swap"));
  }
  launcher::LauncherApp app(f.folder.root);
  EXPECT_EQ(app.message, "");
  EXPECT_EQ(f.dol(), "old dol");
  EXPECT_FALSE(f.folder.exists("game_data.swap"));
}

// Temporary files that killed writers left (the settings', the journal's, a
// staged or copied executable) go at the next start; names that only look
// alike stay.
TEST(InstallSwap, TemporaryFilesOfKilledWritersGoAtTheNextStart) {
  SwapFolder f(true);
  const std::vector<std::string> leftovers = {kExe + ".tmpAb3xYz", "launcher.ini.tmp0a1B2c", "game_data.swap.tmpQQQQQQ"};
  const std::vector<std::string> others = {kExe + ".tmpAb3xYzz", "launcher.ini.tmp0a1B2", "launcher.ini.tmp0a1B2.",
                                           "other.tmpAbcdef"};
  for (const std::string& name : leftovers) f.folder.write_text(name, "half written");
  for (const std::string& name : others) f.folder.write_text(name, "someone else's");
  { launcher::LauncherApp app(f.folder.root); }
  for (const std::string& name : leftovers) EXPECT_FALSE(f.folder.exists(name)) << name;
  for (const std::string& name : others) EXPECT_EQ(f.folder.read_text(name), "someone else's") << name;
  EXPECT_EQ(f.folder.read_text("launcher.ini"), f.settings_before);
  EXPECT_EQ(f.dol(), "old dol");
}

}  // namespace
