// The module's own path. In the platform library every program links, the
// game included.
#include <windows.h>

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

}  // namespace platform
