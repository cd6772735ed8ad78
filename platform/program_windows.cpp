// A foreground run through CreateProcessW.
#include "platform/child_windows.h"
#include "platform/platform.h"
#include "platform/program.h"

namespace platform {

int run_and_wait(const std::vector<std::string>& args, const std::string& work_dir, std::string& error) {
  PROCESS_INFORMATION info;
  if (!windows_child::create_process(args, work_dir, true, info, error)) return -1;
  // Only the process handle is needed for the wait, so the thread handle is let go at once.
  CloseHandle(info.hThread);
  // No timeout: a program that never ends keeps the caller here.
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  int result = -1;
  // A DWORD code above INT_MAX, such as an exception status, comes out negative.
  if (GetExitCodeProcess(info.hProcess, &code)) {
    result = static_cast<int>(code);
  } else {
    error = windows_child::error_number_text("GetExitCodeProcess", GetLastError());
  }
  CloseHandle(info.hProcess);
  return result;
}

}  // namespace platform
