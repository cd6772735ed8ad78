// Outside programs on Windows: CreateProcessW without a console window, at
// below-normal priority, standard output and error appended to a log file.
#include <windows.h>

#include <string>

#include "platform/platform.h"
#include "platform/process.h"

namespace platform {
namespace {

HANDLE handle_of(int64_t native) { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(native)); }

}  // namespace

void ProcessHandle::close() {
  if (native_ != -1) CloseHandle(handle_of(native_));
  native_ = -1;
  pid_ = -1;
}

ProcessHandle start_process(const std::vector<std::string>& args, const std::string& work_dir,
                            const std::string& log_path, std::string& error) {
  ProcessHandle handle;
  if (args.empty()) {
    error = "cannot start  (error " + std::to_string(ERROR_INVALID_PARAMETER) + ")";
    return handle;
  }
  std::wstring command_line = utf8_to_wide(build_command_line(args));
  const std::wstring application = utf8_to_wide(args[0]);
  const std::wstring folder = utf8_to_wide(work_dir);

  SECURITY_ATTRIBUTES inheritable = {};
  inheritable.nLength = sizeof inheritable;
  inheritable.bInheritHandle = TRUE;
  HANDLE log = CreateFileW(utf8_to_wide(log_path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inheritable, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) {
    error = "cannot create " + log_path;
    return handle;
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = log;
  startup.hStdError = log;
  PROCESS_INFORMATION info = {};
  BOOL started = CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                                CREATE_NO_WINDOW | BELOW_NORMAL_PRIORITY_CLASS, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &startup, &info);
  DWORD code = GetLastError();
  CloseHandle(log);
  if (!started) {
    error = "cannot start " + args[0] + " (error " + std::to_string(static_cast<unsigned long>(code)) + ")";
    return handle;
  }
  CloseHandle(info.hThread);
  handle.native_ = static_cast<int64_t>(reinterpret_cast<intptr_t>(info.hProcess));
  handle.pid_ = static_cast<int64_t>(info.dwProcessId);
  return handle;
}

bool poll_process(ProcessHandle& process, int32_t& exit_code) {
  if (process.native_ == -1) return false;
  HANDLE h = handle_of(process.native_);
  if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0) return false;
  DWORD code = 1;
  if (!GetExitCodeProcess(h, &code)) code = 1;
  exit_code = static_cast<int32_t>(code);
  return true;
}

void kill_process(ProcessHandle& process) {
  if (process.native_ == -1) return;
  HANDLE h = handle_of(process.native_);
  TerminateProcess(h, 1);
  WaitForSingleObject(h, 5000);
}

unsigned processor_count() {
  DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  if (active > 0) return static_cast<unsigned>(active);
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return static_cast<unsigned>(info.dwNumberOfProcessors);
}

bool replace_file(const std::string& from, const std::string& to, std::string& error, bool* in_use) {
  if (in_use) *in_use = false;
  if (MoveFileExW(utf8_to_wide(from).c_str(), utf8_to_wide(to).c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DWORD code = GetLastError();
  // A running executable cannot be replaced: access denied, or a sharing
  // violation while it is being started or ended.
  if (in_use) *in_use = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) {
    error = "error " + std::to_string(static_cast<unsigned long>(code));
  } else {
    std::wstring message(text, length);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
      message.pop_back();
    }
    error = wide_to_utf8(message);
  }
  if (text != nullptr) LocalFree(text);
  return false;
}

}  // namespace platform
