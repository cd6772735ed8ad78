#include <windows.h>

#include "platform/folder_lock.h"
#include "platform/platform.h"

namespace platform {

namespace {

std::string code_text(DWORD code) { return "error " + std::to_string(static_cast<unsigned long>(code)); }

// One byte at the file's start stands for the folder: shared and exclusive
// locks of it conflict as the folder's holders must (a lock beyond the end
// of the empty file is allowed).
bool lock_byte(HANDLE handle, bool exclusive) {
  OVERLAPPED at = {};
  return LockFileEx(handle, (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

void unlock_byte(HANDLE handle) {
  OVERLAPPED at = {};
  UnlockFileEx(handle, 0, 1, 0, &at);
}

bool refused(DWORD code) { return code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING; }

}  // namespace

FolderLock::Result FolderLock::try_lock(const std::string& dir, std::string& error) { return take(dir, true, error); }

FolderLock::Result FolderLock::try_lock_shared(const std::string& dir, std::string& error) {
  return take(dir, false, error);
}

// Byte-range locks belong to the handle, so two FolderLocks of one process
// conflict like two processes do.
FolderLock::Result FolderLock::take(const std::string& dir, bool exclusive, std::string& error) {
  unlock();
  const std::string path = dir + "/" + kLockFileName;
  const std::wstring wide = utf8_to_wide(path);
  if (wide.empty()) {
    error = "cannot lock " + path + " (invalid path)";
    return Result::Failed;
  }
  // Not inheritable (no security attributes), so programs started while the
  // lock is held do not keep it open. A lock file that cannot be written
  // (a read-only folder or file) is locked through a handle for reading.
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    handle = CreateFileW(wide.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot lock " + path + " (" + code_text(GetLastError()) + ")";
    return Result::Failed;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    error = "cannot lock " + path + " (not a regular file)";
    return Result::Failed;
  }
  if (lock_byte(handle, exclusive)) {
    native_ = reinterpret_cast<intptr_t>(handle);
    return Result::Taken;
  }
  const DWORD code = GetLastError();
  Result result = Result::Busy;
  if (!refused(code)) {
    error = "cannot lock " + path + " (" + code_text(code) + ")";
    result = Result::Failed;
  } else if (exclusive && lock_byte(handle, false)) {
    // Refused, but a shared lock is granted: only shared holders have it.
    // The exclusive lock is tried once more without it, in case they have
    // just let go (a handle's own shared lock would refuse it).
    unlock_byte(handle);
    if (lock_byte(handle, true)) {
      native_ = reinterpret_cast<intptr_t>(handle);
      return Result::Taken;
    }
    result = Result::GameRunning;
  }
  CloseHandle(handle);
  return result;
}

void FolderLock::unlock() {
  if (native_ == -1) return;
  HANDLE handle = reinterpret_cast<HANDLE>(native_);
  unlock_byte(handle);
  CloseHandle(handle);
  native_ = -1;
}

}  // namespace platform
