// Joining UTF-8 paths the way the builder names its folders and files.
#pragma once

#include <filesystem>
#include <string>

#include "platform/platform.h"

namespace builder {

// `dir` and `name` joined as paths, back as a UTF-8 string.
inline std::string join_path(const std::string& dir, const std::string& name) {
  return platform::path_to_utf8(platform::path_from_utf8(dir) / platform::path_from_utf8(name));
}

// `dir` without separators at its end ("kit/toolchain/" names the same
// folder as "kit/toolchain", and a name made by adding to it stays beside
// it); a root ("/", "C:\\") stays as it is.
inline std::string without_trailing_separators(const std::string& dir) {
  std::filesystem::path path = platform::path_from_utf8(dir);
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return platform::path_to_utf8(path);
}

}  // namespace builder
