// A lock on a folder that several processes share: the installation folder,
// so that two launchers or console runs never verify, install or build in it
// at the same time. The system drops the lock when its holder ends, however
// it ends, so a killed run never leaves the folder locked.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class FolderLock {
 public:
  enum class Result { Taken, Busy, Failed };

  FolderLock() = default;
  ~FolderLock() { unlock(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock of `dir` without waiting: an exclusive lock on the file
  // `dir`/kLockFileName (created when missing and never removed), held until
  // unlock() or destruction. Busy when another holder has it (another
  // process, or another FolderLock of this one); Failed with `error` set when
  // the lock file cannot be opened or locked. The handle is not inherited by
  // programs started meanwhile.
  Result try_lock(const std::string& dir, std::string& error);
  void unlock();
  bool held() const { return native_ != -1; }

  static constexpr const char* kLockFileName = "tinlantern.lock";

 private:
  intptr_t native_ = -1;  // file descriptor, or the HANDLE on Windows
};

}  // namespace platform
