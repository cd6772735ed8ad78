#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/folder_lock.h"
#include "platform/path_text.h"
#include "platform/platform.h"

namespace platform {

FolderLock::Result FolderLock::try_lock(const std::string& dir, std::string& error) { return take(dir, true, error); }

FolderLock::Result FolderLock::try_lock_shared(const std::string& dir, std::string& error) {
  return take(dir, false, error);
}

// flock() locks belong to the open file description, so two FolderLocks of
// one process conflict like two processes do.
FolderLock::Result FolderLock::take(const std::string& dir, bool exclusive, std::string& error) {
  unlock();
  const std::string path = dir + "/" + kLockFileName;
  if (!is_openable_path(path)) {
    error = "cannot lock " + path + " (invalid path)";
    return Result::Failed;
  }
  // Close-on-exec: a compiler or the game started while the lock is held
  // must not keep it after this process ends. No link is followed, and a
  // FIFO planted under the name does not block the open. flock() works on a
  // descriptor opened for reading only, so a lock file the user cannot write
  // still serves.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot lock " + path + " (" + std::strerror(errno) + ")";
    return Result::Failed;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    error = "cannot lock " + path + " (not a regular file)";
    return Result::Failed;
  }
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
    native_ = fd;
    return Result::Taken;
  }
  const int code = errno;
  Result result = Result::Busy;
  if (code != EWOULDBLOCK) {
    error = "cannot lock " + path + " (" + std::strerror(code) + ")";
    result = Result::Failed;
  } else if (exclusive && flock(fd, LOCK_SH | LOCK_NB) == 0) {
    // Refused, but a shared lock is granted: only shared holders have it.
    // Holding that, the exclusive lock is tried once more, in case they have
    // just let go.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      native_ = fd;
      return Result::Taken;
    }
    result = Result::GameRunning;
  }
  ::close(fd);
  return result;
}

void FolderLock::unlock() {
  if (native_ == -1) return;
  ::close(static_cast<int>(native_));  // closing the descriptor drops the lock
  native_ = -1;
}

}  // namespace platform
