// The module's own path, and a foreground run through CreateProcessW.
#include "platform/child_windows.h"
#include "platform/platform.h"
#include "platform/program.h"

namespace platform {

const char* exe_suffix() { return ".exe"; }

std::string exe_dir() {
  wchar_t buffer[1040] = {};
  DWORD length = GetModuleFileNameW(nullptr, buffer, 1040);
  if (length == 0 || length >= 1040) return ".";
  std::wstring path(buffer, length);
  size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return ".";
  return wide_to_utf8(path.substr(0, slash));
}

int run_and_wait(const std::vector<std::string>& args, const std::string& work_dir, std::string& error) {
  PROCESS_INFORMATION info;
  if (!windows_child::create_process(args, work_dir, true, info, error)) return -1;
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  int result = -1;
  if (GetExitCodeProcess(info.hProcess, &code)) {
    result = static_cast<int>(code);
  } else {
    error = windows_child::error_number_text("GetExitCodeProcess", GetLastError());
  }
  CloseHandle(info.hProcess);
  return result;
}

}  // namespace platform
