#include "platform/platform.h"

#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

std::FILE* open_file(const std::string& path, const char* mode) {
  if (!is_valid_utf8(path) || path.find('\0') != std::string::npos) return nullptr;
  return std::fopen(path.c_str(), mode);
}

bool seek(std::FILE* file, uint64_t offset) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool seek_end(std::FILE* file) { return fseeko(file, 0, SEEK_END) == 0; }

bool tell(std::FILE* file, uint64_t& offset) {
  off_t pos = ftello(file);
  if (pos < 0) return false;
  offset = static_cast<uint64_t>(pos);
  return true;
}

bool set_executable(const std::string& path) {
  if (!is_valid_utf8(path) || path.find('\0') != std::string::npos) return false;
  return chmod(path.c_str(), 0755) == 0;
}

std::filesystem::path path_from_utf8(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string path_to_utf8(const std::filesystem::path& path) { return path.string(); }

bool is_absolute_path(const std::string& utf8) { return !utf8.empty() && utf8[0] == '/'; }

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace platform
