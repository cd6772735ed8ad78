// Joining UTF-8 paths the way the builder names its folders and files.
#pragma once

#include <string>

#include "platform/platform.h"

namespace builder {

// `dir` and `name` joined as paths, back as a UTF-8 string.
inline std::string join_path(const std::string& dir, const std::string& name) {
  return platform::path_to_utf8(platform::path_from_utf8(dir) / platform::path_from_utf8(name));
}

}  // namespace builder
