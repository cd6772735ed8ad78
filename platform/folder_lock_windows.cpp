#include <windows.h>

#include "platform/folder_lock.h"
#include "platform/platform.h"

namespace platform {

namespace {

std::string code_text(DWORD code) { return "error " + std::to_string(static_cast<unsigned long>(code)); }

}  // namespace

FolderLock::Result FolderLock::try_lock(const std::string& dir, std::string& error) {
  unlock();
  const std::string path = dir + "/" + kLockFileName;
  const std::wstring wide = utf8_to_wide(path);
  if (wide.empty()) {
    error = "cannot lock " + path + " (invalid path)";
    return Result::Failed;
  }
  // Not inheritable (no security attributes), so programs started while the
  // lock is held do not keep it open.
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot lock " + path + " (" + code_text(GetLastError()) + ")";
    return Result::Failed;
  }
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    error = "cannot lock " + path + " (not a regular file)";
    return Result::Failed;
  }
  OVERLAPPED at = {};
  if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
    const DWORD code = GetLastError();
    CloseHandle(handle);
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return Result::Busy;
    error = "cannot lock " + path + " (" + code_text(code) + ")";
    return Result::Failed;
  }
  native_ = reinterpret_cast<intptr_t>(handle);
  return Result::Taken;
}

void FolderLock::unlock() {
  if (native_ == -1) return;
  HANDLE handle = reinterpret_cast<HANDLE>(native_);
  OVERLAPPED at = {};
  UnlockFileEx(handle, 0, 1, 0, &at);
  CloseHandle(handle);
  native_ = -1;
}

}  // namespace platform
