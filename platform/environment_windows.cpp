// The process's environment block, which CreateProcessW hands on when it is
// given no block of its own (as every start here does).
#include <windows.h>

#include "platform/environment.h"
#include "platform/platform.h"

namespace platform {

bool set_environment_variable(const std::string& name, const std::string& value) {
  if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos ||
      value.find('\0') != std::string::npos) {
    return false;
  }
  return SetEnvironmentVariableW(utf8_to_wide(name).c_str(), utf8_to_wide(value).c_str()) != 0;
}

}  // namespace platform
