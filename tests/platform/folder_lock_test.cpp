// The folder lock's two modes: tasks hold it exclusively, the game shared.
// Two FolderLock objects of one process conflict like two processes (each
// has its own open file or handle), which these tests use.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/folder_lock.h"
#include "tests/support/temp_dir.h"

namespace {

using Result = platform::FolderLock::Result;

// Which call take() makes: Exclusive uses try_lock, as a task asks, and Shared uses
// try_lock_shared, as the game asks.
enum class Mode { Exclusive, Shared };

// Every attempt in this file goes through here, so each one also checks that an error message is
// written exactly when the result is Failed, and left empty for Taken, Busy and GameRunning.
Result take(platform::FolderLock& lock, const std::string& dir, Mode mode) {
  std::string error;
  Result r = mode == Mode::Exclusive ? lock.try_lock(dir, error) : lock.try_lock_shared(dir, error);
  EXPECT_EQ(r == Result::Failed, !error.empty()) << error;
  return r;
}

// Results are compared as strings so that a mismatch prints a name instead of a number; "?" is
// reached only by a value outside the four enumerators.
const char* name(Result r) {
  switch (r) {
    case Result::Taken: return "Taken";
    case Result::Busy: return "Busy";
    case Result::GameRunning: return "GameRunning";
    case Result::Failed: return "Failed";
  }
  return "?";
}

TEST(FolderLock, ModesConflictAsTasksAndTheGameNeed) {
  struct Case {
    const char* what;
    std::vector<Mode> holders;
    Mode request;
    Result expected;
  };
  // Holders take the lock in order before the request. For example, in "two games, a task" both
  // Shared holders get Taken, and the Exclusive request then gets GameRunning.
  const Case cases[] = {
      {"free, a task", {}, Mode::Exclusive, Result::Taken},
      {"free, the game", {}, Mode::Shared, Result::Taken},
      {"a task, another task", {Mode::Exclusive}, Mode::Exclusive, Result::Busy},
      {"a task, the game", {Mode::Exclusive}, Mode::Shared, Result::Busy},
      {"the game, a task", {Mode::Shared}, Mode::Exclusive, Result::GameRunning},
      {"the game, a second game", {Mode::Shared}, Mode::Shared, Result::Taken},
      {"two games, a task", {Mode::Shared, Mode::Shared}, Mode::Exclusive, Result::GameRunning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const tl::test::TempDir dir;
    const std::string folder = dir.path().string();
    // Each holder sits behind a unique_ptr, so growing the vector moves only pointers, and every
    // FolderLock keeps its lock until it is unlocked below.
    std::vector<std::unique_ptr<platform::FolderLock>> holders;
    for (Mode mode : c.holders) {
      holders.push_back(std::make_unique<platform::FolderLock>());
      ASSERT_STREQ(name(take(*holders.back(), folder, mode)), "Taken");
    }
    platform::FolderLock request;
    EXPECT_STREQ(name(take(request, folder, c.request)), name(c.expected));
    EXPECT_EQ(request.held(), c.expected == Result::Taken);
    // A refused request holds nothing: the holders keep the lock as it was,
    // and once they let go, a task takes it.
    if (c.expected != Result::Taken) {
      // A fresh object asking the same way gets the same answer, which shows that the first
      // refusal took nothing and changed nothing.
      platform::FolderLock again;
      EXPECT_STREQ(name(take(again, folder, c.request)), name(c.expected));
    }
    // This is called whether or not the request was granted, so unlocking an object that holds
    // nothing is exercised too.
    request.unlock();
    for (auto& holder : holders) {
      EXPECT_TRUE(holder->held());
      holder->unlock();
    }
    platform::FolderLock after;
    EXPECT_STREQ(name(take(after, folder, Mode::Exclusive)), "Taken");
    // Unlocking leaves the lock file in the folder as a regular file.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / platform::FolderLock::kLockFileName));
  }
}

TEST(FolderLock, TheGameLettingGoFreesTheFolderForATask) {
  const tl::test::TempDir dir;
  const std::string folder = dir.path().string();
  platform::FolderLock game, task;
  // The game's object is reused after unlock. Once the task holds the folder, the game is told
  // Busy, and the game takes the lock again only after the task lets go.
  ASSERT_EQ(take(game, folder, Mode::Shared), Result::Taken);
  EXPECT_EQ(take(task, folder, Mode::Exclusive), Result::GameRunning);
  game.unlock();
  EXPECT_EQ(take(task, folder, Mode::Exclusive), Result::Taken);
  EXPECT_EQ(take(game, folder, Mode::Shared), Result::Busy);
  task.unlock();
  EXPECT_EQ(take(game, folder, Mode::Shared), Result::Taken);
}

TEST(FolderLock, AFolderThatCannotHoldTheLockFileFailsInEitherMode) {
  const tl::test::TempDir dir;
  for (Mode mode : {Mode::Exclusive, Mode::Shared}) {
    platform::FolderLock lock;
    std::string error;
    // This path inside the temporary folder is never created, so no lock file can be made in it.
    const std::string missing = dir.file("missing");
    Result r = mode == Mode::Exclusive ? lock.try_lock(missing, error) : lock.try_lock_shared(missing, error);
    EXPECT_EQ(r, Result::Failed);
    EXPECT_NE(error.find("cannot lock"), std::string::npos) << error;
    EXPECT_FALSE(lock.held());
  }
  // A folder in the lock file's place.
  std::filesystem::create_directory(dir.path() / platform::FolderLock::kLockFileName);
  platform::FolderLock lock;
  // Shared mode is refused as well when a folder occupies the lock file's name.
  EXPECT_EQ(take(lock, dir.path().string(), Mode::Shared), Result::Failed);
}

}  // namespace
