// The desktop on Windows: the module's own path, the common open-file
// dialog, CreateProcessW for the game.
#include "platform/desktop.h"

#include <windows.h>
#include <commdlg.h>

#include "platform/platform.h"
#include "platform/process.h"

namespace platform {
namespace {

std::string error_number_text(const char* call, DWORD code) {
  return std::string(call) + " failed (error " + std::to_string(code) + ")";
}

// Starts `args` with the launcher's environment in `work_dir`; the caller
// owns the returned handles.
bool create_process(const std::vector<std::string>& args, const std::string& work_dir, bool inherit_std_handles,
                    PROCESS_INFORMATION& info, std::string& error) {
  if (args.empty() || args[0].empty()) {
    error = "no program given";
    return false;
  }
  std::wstring command_line = utf8_to_wide(build_command_line(args));
  std::wstring wide_dir = utf8_to_wide(work_dir);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  if (inherit_std_handles) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  info = PROCESS_INFORMATION{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, inherit_std_handles ? TRUE : FALSE, 0, nullptr,
                      wide_dir.empty() ? nullptr : wide_dir.c_str(), &startup, &info)) {
    error = error_number_text("CreateProcess", GetLastError());
    return false;
  }
  return true;
}

}  // namespace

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

std::string open_file_dialog(const std::string& title,
                             const std::vector<std::pair<std::string, std::string>>& filters, std::string& error) {
  error.clear();
  // "description\0patterns\0...\0\0"
  std::wstring filter;
  for (const auto& [description, patterns] : filters) {
    filter += utf8_to_wide(description);
    filter.push_back(L'\0');
    filter += utf8_to_wide(patterns);
    filter.push_back(L'\0');
  }
  filter.push_back(L'\0');
  std::wstring wide_title = utf8_to_wide(title);
  wchar_t file_name[1040] = {};
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = nullptr;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file_name;
  dialog.nMaxFile = 1040;
  dialog.lpstrTitle = wide_title.c_str();
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR;
  if (GetOpenFileNameW(&dialog)) return wide_to_utf8(file_name);
  DWORD code = CommDlgExtendedError();
  if (code != 0) error = "The file dialog could not be shown (error " + std::to_string(code) + ").";
  return "";
}

bool start_detached(const std::vector<std::string>& args, const std::string& work_dir, std::string& error) {
  PROCESS_INFORMATION info;
  if (!create_process(args, work_dir, false, info, error)) return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

int run_and_wait(const std::vector<std::string>& args, const std::string& work_dir, std::string& error) {
  PROCESS_INFORMATION info;
  if (!create_process(args, work_dir, true, info, error)) return -1;
  CloseHandle(info.hThread);
  WaitForSingleObject(info.hProcess, INFINITE);
  DWORD code = 0;
  int result = -1;
  if (GetExitCodeProcess(info.hProcess, &code)) {
    result = static_cast<int>(code);
  } else {
    error = error_number_text("GetExitCodeProcess", GetLastError());
  }
  CloseHandle(info.hProcess);
  return result;
}

}  // namespace platform
