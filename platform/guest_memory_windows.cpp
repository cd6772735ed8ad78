// The game runtime's last words on Windows: WriteFile and TerminateProcess.
// The log's copy of standard error: the C runtime's descriptor 2 becomes a
// pipe whose bytes a thread passes to the original standard error and the
// log; the pipe is drained at exit.
#include "platform/guest_memory.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace platform {

namespace {

HANDLE log_file = INVALID_HANDLE_VALUE;  // the log, once there is one
HANDLE first_error = INVALID_HANDLE_VALUE;  // standard error before the pipe
HANDLE pipe_out = nullptr;
HANDLE copier = nullptr;
int saved_error_fd = -1;

bool write_all(HANDLE handle, const void* bytes, size_t size) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(handle, at, chunk, &written, nullptr) || written == 0) return false;
    at += written;
    size -= written;
  }
  return true;
}

DWORD WINAPI copy_pipe(void*) {
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(pipe_out, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    write_all(first_error, buffer, n);
    write_all(log_file, buffer, n);
  }
  return 0;
}

// At exit: descriptor 2 back to what it was closes the pipe's last write
// end, and the thread ends once it has copied what is left.
void drain_pipe() {
  std::fflush(stderr);
  if (saved_error_fd >= 0) {
    _dup2(saved_error_fd, 2);
  } else {
    _close(2);
  }
  SetStdHandle(STD_ERROR_HANDLE, first_error);
  WaitForSingleObject(copier, 5000);
}

}  // namespace

bool write_standard(int stream, const void* bytes, size_t size) {
  if (stream == 2 && log_file != INVALID_HANDLE_VALUE) {
    write_all(log_file, bytes, size);
    return write_all(first_error, bytes, size);
  }
  return write_all(GetStdHandle(stream == 1 ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE), bytes, size);
}

void exit_now(int status) {
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
  ExitProcess(static_cast<UINT>(status));  // not reached
}

bool copy_standard_error_to(const std::string& path, std::string& error) {
  const std::wstring wide = utf8_to_wide(path);
  const DWORD attributes = wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
  if (wide.empty() || (attributes != INVALID_FILE_ATTRIBUTES &&
                       (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))) {
    error = "cannot create " + path + " (not a regular file)";
    return false;
  }
  HANDLE log = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) {
    error = "cannot create " + path + " (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  HANDLE in = nullptr, out = nullptr;
  int fd = -1;
  if (!CreatePipe(&out, &in, nullptr, 0) ||
      (fd = _open_osfhandle(reinterpret_cast<intptr_t>(in), _O_WRONLY | _O_TEXT)) < 0) {
    error = "cannot copy standard error to " + path + " (error " + std::to_string(GetLastError()) + ")";
    if (in) CloseHandle(in);
    if (out) CloseHandle(out);
    CloseHandle(log);
    return false;
  }
  std::fflush(stderr);
  // The original standard error, through a descriptor of its own: moving
  // the pipe onto descriptor 2 closes the handle descriptor 2 had, which is
  // the process's standard error handle itself.
  saved_error_fd = _dup(2);
  first_error = saved_error_fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(saved_error_fd))
                                    : GetStdHandle(STD_ERROR_HANDLE);
  log_file = log;
  pipe_out = out;
  copier = CreateThread(nullptr, 0, copy_pipe, nullptr, 0, nullptr);
  if (!copier) {
    error = "cannot copy standard error to " + path + " (error " + std::to_string(GetLastError()) + ")";
    _close(fd);
    CloseHandle(out);
    if (saved_error_fd >= 0) _close(saved_error_fd);
    saved_error_fd = -1;
    first_error = INVALID_HANDLE_VALUE;
    log_file = INVALID_HANDLE_VALUE;
    CloseHandle(log);
    return false;
  }
  _dup2(fd, 2);
  _close(fd);
  std::atexit(drain_pipe);
  return true;
}

}  // namespace platform
