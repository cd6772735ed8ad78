/*
 * Windows counterparts for starting a program: create_process joins the arguments into one command
 * line, converts it and the working folder to UTF-16 and calls CreateProcessW; start_error_text
 * and error_number_text put failures into words. On success `info` holds handles to the new
 * process and its thread, which the caller must close.
 */
#include "platform/child_windows.h"

#include "platform/platform.h"
#include "platform/process.h"

namespace platform::windows_child {

std::string error_number_text(const char* call, DWORD code) {
  return std::string(call) + " failed (error " + std::to_string(code) + ")";
}

std::string start_error_text(DWORD code) {
  static const struct {
    DWORD code;
    const char* words;
  } kWords[] = {
      {ERROR_ACCESS_DENIED, "permission denied"},
      {ERROR_BAD_EXE_FORMAT, "not an executable for this system"},
      {ERROR_EXE_MACHINE_TYPE_MISMATCH, "not an executable for this system"},
      {ERROR_EXE_MARKED_INVALID, "not an executable for this system"},
      {ERROR_FILE_NOT_FOUND, "no such file"},
      {ERROR_PATH_NOT_FOUND, "no such folder"},
      {ERROR_DIRECTORY, "working folder: not found or not a folder"},
      {ERROR_FILENAME_EXCED_RANGE, "the path is too long"},
      {ERROR_SHARING_VIOLATION, "the file is in use"},
      {ERROR_NOT_ENOUGH_MEMORY, "out of memory"},
  };
  for (const auto& entry : kWords) {
    if (entry.code == code) return entry.words;
  }
  // Codes not in the table are shown by number.
  return "error " + std::to_string(static_cast<unsigned long>(code));
}

bool create_process(const std::vector<std::string>& args, const std::string& work_dir, bool inherit_std_handles,
                    PROCESS_INFORMATION& info, std::string& error) {
  if (args.empty() || args[0].empty()) {
    error = "no program given";
    return false;
  }
  // CreateProcessW may write into its command-line buffer, so it gets a modifiable wide string
  // through data().
  std::wstring command_line = utf8_to_wide(build_command_line(args));
  std::wstring wide_dir = utf8_to_wide(work_dir);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  // Only with STARTF_USESTDHANDLES does the child get these standard handles, and handle
  // inheritance is turned on for that case alone.
  if (inherit_std_handles) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  }
  // Cleared first, so that after a failure `info` holds no stale handles.
  info = PROCESS_INFORMATION{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, inherit_std_handles ? TRUE : FALSE, 0, nullptr,
                      wide_dir.empty() ? nullptr : wide_dir.c_str(), &startup, &info)) {
    error = "cannot start " + args[0] + " (" + start_error_text(GetLastError()) + ")";
    return false;
  }
  return true;
}

}  // namespace platform::windows_child
