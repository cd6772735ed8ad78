/*
 * Rejects a name or value setenv cannot hold, then sets the variable, overwriting any value it
 * already has.
 */
#include <stdlib.h>

#include "platform/environment.h"

namespace platform {

bool set_environment_variable(const std::string& name, const std::string& value) {
  if (name.empty() || name.find_first_of(std::string("=\0", 2)) != std::string::npos ||
      value.find('\0') != std::string::npos) {
    return false;
  }
  return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

}  // namespace platform
