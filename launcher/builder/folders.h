// Making and removing the builder's folders by UTF-8 path. Both are best
// effort: a failure shows later, when a file in the folder is opened.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace builder {

// `path` and everything below it removed.
inline void remove_tree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(platform::path_from_utf8(path), ec);
}

// `path` and the folders above it made where missing.
inline void make_folders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(platform::path_from_utf8(path), ec);
}

}  // namespace builder
