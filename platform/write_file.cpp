// Replacing a small file's content so that the previous content survives any
// failure or interruption: written beside, flushed, renamed over.
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/platform.h"

namespace platform {

namespace {

// The bytes as a text-mode stream of this system writes them.
std::string with_line_ends(const std::string& text) {
#ifdef _WIN32
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
#else
  return text;
#endif
}

}  // namespace

std::error_code write_file_replacing(const std::string& path, const std::string& contents, bool text) {
  const std::string bytes = text ? with_line_ends(contents) : contents;
  const std::string temp = path + ".new";
  const std::filesystem::path temp_path = path_from_utf8(temp);
  std::error_code error;
  // Whatever a killed run or someone else left under the temporary name goes,
  // so the write never lands in a link or a FIFO.
  std::filesystem::remove(temp_path, error);
  if (error) return error;
  errno = 0;
  std::FILE* file = open_file_no_follow(temp);
  if (!file) return std::error_code(errno != 0 ? errno : EINVAL, std::generic_category());
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
  }
  if (!error) error = sync_file(file);
  if (std::fclose(file) != 0 && !error) error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
  if (!error) std::filesystem::rename(temp_path, path_from_utf8(path), error);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(temp_path, ignored);
    return error;
  }
  // The new name on the disk as well; the content is in place either way.
  const std::filesystem::path folder = path_from_utf8(path).parent_path();
  sync_folder(folder.empty() ? std::string(".") : path_to_utf8(folder));
  return {};
}

}  // namespace platform
