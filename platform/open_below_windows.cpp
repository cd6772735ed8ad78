// One component at a time, each opened as itself (FILE_FLAG_OPEN_REPARSE_POINT)
// and refused when it is a reparse point (a symbolic link or a junction).
// The folders on the way stay open, without FILE_SHARE_DELETE, until the
// file is open, so none of them is swapped for a link meanwhile.
#include "platform/open_below.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace platform {

namespace {

std::error_code open_error(DWORD code) {
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
    return std::make_error_code(std::errc::no_such_file_or_directory);
  return std::error_code(static_cast<int>(code), std::system_category());
}

// Opens `path` as itself and checks what it is: a folder when `folder`, else
// a regular file. INVALID_HANDLE_VALUE with `error` otherwise.
HANDLE open_as_itself(const std::wstring& path, bool folder, std::error_code& error) {
  const DWORD access = folder ? FILE_READ_ATTRIBUTES : GENERIC_READ;
  const DWORD share = folder ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE handle = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = open_error(GetLastError());
    return handle;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    error = open_error(GetLastError());
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
  } else if (((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder ||
             GetFileType(handle) != FILE_TYPE_DISK) {
    error = std::make_error_code(std::errc::invalid_argument);  // a folder, a device, a file on the way
  } else {
    return handle;
  }
  CloseHandle(handle);
  return INVALID_HANDLE_VALUE;
}

bool bad_name(const std::string& name) {
  return name.empty() || name == "." || name == ".." || name.find_first_of("\\:") != std::string::npos;
}

}  // namespace

std::FILE* open_below(const std::string& root, const std::string& relative, const char* mode, std::error_code& error) {
  if (!is_valid_utf8(root) || !is_valid_utf8(relative) || root.empty() || root.find('\0') != std::string::npos ||
      relative.find('\0') != std::string::npos) {
    error = std::make_error_code(std::errc::invalid_argument);
    return nullptr;
  }
  std::vector<HANDLE> folders;
  std::string path = root;
  HANDLE file = INVALID_HANDLE_VALUE;
  size_t start = 0;
  for (;;) {
    const size_t slash = relative.find('/', start);
    const std::string name = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (bad_name(name)) {
      error = std::make_error_code(std::errc::invalid_argument);
      break;
    }
    path += "\\" + name;
    const bool last = slash == std::string::npos;
    HANDLE handle = open_as_itself(utf8_to_wide(path), !last, error);
    if (handle == INVALID_HANDLE_VALUE) break;
    if (last) {
      file = handle;
      break;
    }
    folders.push_back(handle);
    start = slash + 1;
  }
  for (HANDLE folder : folders) CloseHandle(folder);
  if (file == INVALID_HANDLE_VALUE) return nullptr;
  const bool text = std::strchr(mode, 'b') == nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | (text ? _O_TEXT : _O_BINARY));
  if (fd < 0) {
    CloseHandle(file);
    error = std::make_error_code(std::errc::too_many_files_open);
    return nullptr;
  }
  std::FILE* stream = _fdopen(fd, mode);
  if (!stream) {
    _close(fd);  // also closes the handle
    error = std::make_error_code(std::errc::too_many_files_open);
    return nullptr;
  }
  error.clear();
  return stream;
}

}  // namespace platform
