// A lock on a folder that several processes share: the installation folder,
// so that two launchers or console runs never verify, install or build in it
// at the same time, and none of them does while the game built there runs.
// Tasks take it exclusively; the game takes it shared for its whole run. The
// system drops the lock when its holder ends, however it ends, so a killed
// run never leaves the folder locked.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

class FolderLock {
 public:
  // Taken: the lock is held. Busy: an exclusive holder (a task) has it.
  // GameRunning: the exclusive lock was refused and only shared holders (a
  // running game) hold it. Failed: the lock file cannot be opened or locked
  // (`error` says why).
  enum class Result { Taken, Busy, GameRunning, Failed };

  FolderLock() = default;
  ~FolderLock() { unlock(); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock of `dir` exclusively without waiting: a lock on the file
  // `dir`/kLockFileName (created when missing and never removed), held until
  // unlock() or destruction. Busy or GameRunning when another holder has it
  // (another process, or another FolderLock of this one). The handle is not
  // inherited by programs started meanwhile.
  Result try_lock(const std::string& dir, std::string& error);

  // The same, shared: any number of shared holders at once, none beside an
  // exclusive one (then Busy). Never GameRunning.
  Result try_lock_shared(const std::string& dir, std::string& error);

  void unlock();
  bool held() const { return native_ != -1; }

  static constexpr const char* kLockFileName = "tinlantern.lock";

 private:
  Result take(const std::string& dir, bool exclusive, std::string& error);

  intptr_t native_ = -1;  // file descriptor, or the HANDLE on Windows
};

}  // namespace platform
