// Making and removing the builder's folders by UTF-8 path.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/platform.h"

namespace builder {

// Something is at `path`: a file, a folder, or a link (whether or not its
// target is there).
inline bool exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(platform::path_from_utf8(path), ec));
}

// `path` and everything below it removed. True when nothing is left there (a
// missing path is no error); otherwise `error`, when given, is "cannot remove
// PATH (reason)".
inline bool remove_tree(const std::string& path, std::string* error = nullptr) {
  const std::filesystem::path native = platform::path_from_utf8(path);
  std::error_code ec;
  std::filesystem::remove_all(native, ec);
  if (!ec) {
    std::error_code status_ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(native, status_ec))) return true;
    ec = status_ec ? status_ec : std::make_error_code(std::errc::directory_not_empty);
  }
  if (error) *error = "cannot remove " + path + " (" + ec.message() + ")";
  return false;
}

// `path` and the folders above it made where missing (best effort: a failure
// shows later, when a file in the folder is opened).
inline void make_folders(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(platform::path_from_utf8(path), ec);
}

}  // namespace builder
