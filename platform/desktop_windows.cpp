// The detached game start on Windows: CreateProcessW, both handles closed at
// once.
#include "platform/child_windows.h"
#include "platform/desktop.h"

namespace platform {

bool start_detached(const std::vector<std::string>& args, const std::string& work_dir, std::string& error) {
  PROCESS_INFORMATION info;
  if (!windows_child::create_process(args, work_dir, false, info, error)) return false;
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

}  // namespace platform
