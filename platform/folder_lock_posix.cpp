#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/folder_lock.h"
#include "platform/platform.h"

namespace platform {

FolderLock::Result FolderLock::try_lock(const std::string& dir, std::string& error) {
  unlock();
  const std::string path = dir + "/" + kLockFileName;
  if (!is_valid_utf8(path) || path.find('\0') != std::string::npos) {
    error = "cannot lock " + path + " (invalid path)";
    return Result::Failed;
  }
  // Close-on-exec: a compiler or the game started while the lock is held
  // must not keep it after this process ends. No link is followed, and a
  // FIFO planted under the name does not block the open.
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
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    ::close(fd);
    if (code == EWOULDBLOCK) return Result::Busy;
    error = "cannot lock " + path + " (" + std::strerror(code) + ")";
    return Result::Failed;
  }
  native_ = fd;
  return Result::Taken;
}

void FolderLock::unlock() {
  if (native_ == -1) return;
  ::close(static_cast<int>(native_));  // closing the descriptor drops the lock
  native_ = -1;
}

}  // namespace platform
