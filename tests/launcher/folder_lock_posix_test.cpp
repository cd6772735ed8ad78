// The folder lock is not handed to programs started while it is held: a
// compiler or the game started by a task must not keep the folder locked
// once the task has let go, in either mode.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/folder_lock.h"
#include "tests/support/temp_dir.h"

namespace {

using Result = platform::FolderLock::Result;

TEST(FolderLockPosix, AProgramStartedMeanwhileDoesNotKeepTheLock) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "exclusive");
    const tl::test::TempDir dir;
    const std::string folder = dir.path().string();
    platform::FolderLock lock;
    std::string error;
    ASSERT_EQ(shared ? lock.try_lock_shared(folder, error) : lock.try_lock(folder, error), Result::Taken) << error;
    // The program has started once the pipe's write end, closed on exec,
    // is gone.
    int started[2];
    ASSERT_EQ(pipe2(started, O_CLOEXEC), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(started[1]);
    char byte;
    EXPECT_EQ(read(started[0], &byte, 1), 0);
    close(started[0]);
    lock.unlock();
    platform::FolderLock task;
    EXPECT_EQ(task.try_lock(folder, error), Result::Taken) << "the started program holds the lock";
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
}

}  // namespace
