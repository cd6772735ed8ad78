/*
 * POSIX side of the platform file layer: opening, creating, syncing, renaming and seeking files,
 * plus path and argument conversions that treat paths as plain UTF-8 bytes. Every entry that takes
 * a path first runs is_openable_path() and fails without touching the file system when it refuses.
 * Reading opens go through open_regular_file(), which hands its descriptor to regular_stream() to
 * check and wrap. Functions with an error_code out-parameter set it on failure and clear it on
 * success.
 */
#include "platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "platform/path_text.h"
#include "platform/regular_stream_posix.h"

namespace platform {

std::FILE* open_file(const std::string& path, const char* mode) {
  if (!is_openable_path(path)) return nullptr;
  return std::fopen(path.c_str(), mode);
}

// A refused path reports no_such_file_or_directory here, while the other entries report
// invalid_argument.
std::FILE* open_regular_file(const std::string& path, const char* mode, std::error_code& error) {
  if (!is_openable_path(path)) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return nullptr;
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer; the mode is
  // cleared again once the file is known to be a regular one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    return nullptr;
  }
  // regular_stream() now owns fd and closes it on every failure, so nothing is closed here.
  return regular_stream(fd, mode, error);
}

// Takes ownership of `fd`: on any failure it is closed and `error` set, and on success it belongs
// to the returned FILE. A FIFO, folder or device gives invalid_argument.
std::FILE* regular_stream(int fd, const char* mode, std::error_code& error) {
  struct stat info;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &info) != 0 || flags < 0) {
    error = std::error_code(errno, std::generic_category());
    ::close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) {
    error = std::make_error_code(std::errc::invalid_argument);
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = nullptr;
  // If clearing O_NONBLOCK fails, fdopen is never tried and the errno left by fcntl is reported.
  if (fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) file = fdopen(fd, mode);
  if (!file) {
    error = std::error_code(errno, std::generic_category());
    ::close(fd);
    return nullptr;
  }
  error.clear();
  return file;
}

std::error_code sync_file(std::FILE* file) {
  // fflush comes first so bytes still in the stdio buffer reach the kernel before fsync writes
  // them out.
  if (std::fflush(file) != 0 || fsync(fileno(file)) != 0) return std::error_code(errno, std::generic_category());
  return {};
}

std::error_code sync_path(const std::string& path) {
  if (!is_openable_path(path))
    return std::make_error_code(std::errc::invalid_argument);
  // Read-only is enough for fsync; O_NONBLOCK keeps a FIFO from blocking.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::error_code(errno, std::generic_category());
  std::error_code error;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    error = std::error_code(errno, std::generic_category());
  } else if (!S_ISREG(info.st_mode)) {
    error = std::make_error_code(std::errc::invalid_argument);
  } else if (fsync(fd) != 0) {
    error = std::error_code(errno, std::generic_category());
  }
  ::close(fd);
  return error;
}

std::error_code sync_folder(const std::string& path) {
  if (!is_openable_path(path))
    return std::make_error_code(std::errc::invalid_argument);
  // Without O_NOFOLLOW, a link to a folder is followed and its target is synced.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::error_code(errno, std::generic_category());
  std::error_code error;
  if (fsync(fd) != 0) error = std::error_code(errno, std::generic_category());
  ::close(fd);
  return error;
}

std::error_code rename_path(const std::string& from, const std::string& to) {
  for (const std::string* path : {&from, &to}) {
    if (!is_openable_path(*path))
      return std::make_error_code(std::errc::invalid_argument);
  }
  if (::rename(from.c_str(), to.c_str()) != 0) return std::error_code(errno, std::generic_category());
  // Success is returned once the rename itself has succeeded.
  sync_folders_of(from, to);
  return {};
}

std::FILE* create_new_file(const std::string& path, std::error_code& error) {
  if (!is_openable_path(path)) {
    error = std::make_error_code(std::errc::invalid_argument);
    return nullptr;
  }
  // O_EXCL with O_CREAT never opens what is there, a link included.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = std::error_code(errno, std::generic_category());
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    error = std::error_code(errno, std::generic_category());
    ::close(fd);
    ::unlink(path.c_str());
    return nullptr;
  }
  error.clear();
  return file;
}

std::error_code create_directory_no_follow(const std::string& path) {
  if (!is_openable_path(path))
    return std::make_error_code(std::errc::invalid_argument);
  if (mkdir(path.c_str(), 0777) == 0) return {};
  const int error = errno;
  struct stat info;
  // Only EEXIST is looked into further; lstat sees a link as itself rather than its target.
  if (error != EEXIST || lstat(path.c_str(), &info) != 0) return std::error_code(error, std::generic_category());
  // An existing link gives too_many_symbolic_link_levels, an existing regular file
  // not_a_directory, and an existing real folder success.
  if (S_ISLNK(info.st_mode)) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  if (!S_ISDIR(info.st_mode)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

std::FILE* open_file_no_follow(const std::string& path) {
  if (!is_openable_path(path)) return nullptr;
  // No O_TRUNC yet: the file is emptied only once it is known to be ours.
  // O_NONBLOCK keeps a planted FIFO from blocking the open.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat info;
  const int flags = fcntl(fd, F_GETFL);
  // st_nlink != 1 refuses a file with another hard link, so ftruncate cannot empty content
  // reachable under a second name. Failures return nullptr with no error detail.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1 || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ftruncate(fd, 0) != 0) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = fdopen(fd, "wb");
  if (!file) ::close(fd);
  return file;
}

bool seek(std::FILE* file, uint64_t offset) {
  // A larger value would turn negative as off_t: 2^63, for example, is refused rather than
  // wrapped.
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
  if (!is_openable_path(path)) return false;
  // Sets the mode to exactly 0755, whatever bits the file had before.
  return chmod(path.c_str(), 0755) == 0;
}

std::filesystem::path path_from_utf8(const std::string& utf8) { return std::filesystem::path(utf8); }

std::string path_to_utf8(const std::filesystem::path& path) { return path.string(); }

// Only a leading '/' counts; an empty string is relative.
bool is_absolute_path(const std::string& utf8) { return !utf8.empty() && utf8[0] == '/'; }

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  // The bytes of argv are taken as they are, with no conversion.
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace platform
