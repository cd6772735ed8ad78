// One component at a time from the root's descriptor, each opened with
// O_NOFOLLOW: a link anywhere below the root refuses the open.
#include "platform/open_below.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.h"
#include "platform/regular_stream_posix.h"

namespace platform {

namespace {

std::error_code errno_code(int code) {
  if (code == ELOOP) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  if (code == ENOTDIR) return std::make_error_code(std::errc::invalid_argument);
  return std::error_code(code, std::generic_category());
}

// Why `name` in `dir` could not be opened as asked: a link there is named as
// one whatever errno the open gave (O_DIRECTORY and O_NOFOLLOW together may
// give ENOTDIR for a link).
std::error_code open_failure(int dir, const std::string& name, int code) {
  struct stat info;
  if (code != ENOENT && fstatat(dir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode))
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  return errno_code(code);
}

bool bad_name(const std::string& name) { return name.empty() || name == "." || name == ".."; }

}  // namespace

std::FILE* open_below(const std::string& root, const std::string& relative, const char* mode, std::error_code& error) {
  if (!is_valid_utf8(root) || !is_valid_utf8(relative) || root.empty() || root.find('\0') != std::string::npos ||
      relative.find('\0') != std::string::npos) {
    error = std::make_error_code(std::errc::invalid_argument);
    return nullptr;
  }
  int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    error = errno_code(errno);
    return nullptr;
  }
  size_t start = 0;
  int fd = -1;
  for (;;) {
    const size_t slash = relative.find('/', start);
    const std::string name = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (bad_name(name)) {
      error = std::make_error_code(std::errc::invalid_argument);
      break;
    }
    if (slash == std::string::npos) {
      // O_NONBLOCK: a FIFO must not wait for a writer; cleared again below.
      fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) error = open_failure(dir, name, errno);
      break;
    }
    const int next = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      error = open_failure(dir, name, errno);
      break;
    }
    ::close(dir);
    dir = next;
    start = slash + 1;
  }
  ::close(dir);
  if (fd < 0) return nullptr;
  return regular_stream(fd, mode, error);
}

}  // namespace platform
