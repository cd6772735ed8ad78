#include "platform/platform.h"

#include <windows.h>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::wstring utf8_to_wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                              nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string wide_to_utf8(const std::wstring& wide) {
  if (wide.empty()) return std::string();
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string();
  std::string utf8(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
  return utf8;
}

std::FILE* open_file(const std::string& path, const char* mode) {
  if (!is_valid_utf8(path) || path.empty() || path.find('\0') != std::string::npos) return nullptr;
  std::wstring wide_path = utf8_to_wide(path);
  std::wstring wide_mode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(wide_path.c_str(), wide_mode.c_str());
}

namespace {

// The system's error as the generic codes callers compare with, where one fits.
std::error_code windows_error(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return std::make_error_code(std::errc::no_such_file_or_directory);
    case ERROR_ACCESS_DENIED: return std::make_error_code(std::errc::permission_denied);
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return std::make_error_code(std::errc::device_or_resource_busy);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::make_error_code(std::errc::no_space_on_device);
    default: return std::error_code(static_cast<int>(code), std::system_category());
  }
}

}  // namespace

std::FILE* open_regular_file(const std::string& path, const char* mode, std::error_code& error) {
  if (!is_valid_utf8(path) || path.empty() || path.find('\0') != std::string::npos) {
    error = std::make_error_code(std::errc::no_such_file_or_directory);
    return nullptr;
  }
  const std::wstring wide = utf8_to_wide(path);
  // A folder cannot be opened as a file at all; say what it is.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    error = std::make_error_code(std::errc::invalid_argument);
    return nullptr;
  }
  HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = windows_error(GetLastError());
    return nullptr;
  }
  // Devices (CON, NUL, COM1) and pipes are not disk files.
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    CloseHandle(handle);
    error = std::make_error_code(std::errc::invalid_argument);
    return nullptr;
  }
  const bool text = std::strchr(mode, 'b') == nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | (text ? _O_TEXT : _O_BINARY));
  if (fd < 0) {
    CloseHandle(handle);
    error = std::make_error_code(std::errc::too_many_files_open);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, mode);
  if (!file) {
    _close(fd);  // also closes the handle
    error = std::make_error_code(std::errc::too_many_files_open);
    return nullptr;
  }
  error.clear();
  return file;
}

std::error_code sync_file(std::FILE* file) {
  if (std::fflush(file) != 0 || _commit(_fileno(file)) != 0) return std::error_code(errno, std::generic_category());
  return {};
}

std::error_code sync_path(const std::string& path) {
  if (!is_valid_utf8(path) || path.empty() || path.find('\0') != std::string::npos)
    return std::make_error_code(std::errc::invalid_argument);
  // FlushFileBuffers needs a handle with write access; the reparse-point
  // flag opens a link itself, which is then refused. Backup semantics let a
  // folder open too (without them it is "access denied"), so that it is
  // refused below as what it is.
  HANDLE handle = CreateFileW(utf8_to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
  if (handle == INVALID_HANDLE_VALUE) return windows_error(GetLastError());
  std::error_code error;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) {
    error = windows_error(GetLastError());
  } else if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
             GetFileType(handle) != FILE_TYPE_DISK) {
    error = std::make_error_code(std::errc::invalid_argument);
  } else if (!FlushFileBuffers(handle)) {
    error = windows_error(GetLastError());
  }
  CloseHandle(handle);
  return error;
}

std::error_code sync_folder(const std::string& path) {
  if (!is_valid_utf8(path) || path.empty() || path.find('\0') != std::string::npos)
    return std::make_error_code(std::errc::invalid_argument);
  // A folder opens only with backup semantics; NTFS flushes a folder handle
  // opened for writing (its entries and the log of their changes). Other file
  // systems may refuse, and that error is returned as it is.
  HANDLE handle = CreateFileW(utf8_to_wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return windows_error(GetLastError());
  std::error_code error;
  if (!FlushFileBuffers(handle)) error = windows_error(GetLastError());
  CloseHandle(handle);
  return error;
}

std::error_code rename_path(const std::string& from, const std::string& to) {
  for (const std::string* path : {&from, &to}) {
    if (!is_valid_utf8(*path) || path->empty() || path->find('\0') != std::string::npos)
      return std::make_error_code(std::errc::invalid_argument);
  }
  // MOVEFILE_WRITE_THROUGH: the call returns only once the move is on the
  // disk, which Windows documents for a move done as copy and delete; a
  // rename within one volume is an entry in the file system's log, written
  // out by the folder flush below. No MOVEFILE_COPY_ALLOWED: a move that
  // would copy fails instead of becoming two steps.
  // (MOVEFILE_REPLACE_EXISTING is documented for files only: a folder is
  // moved without it, to a free name.)
  const std::wstring wide_from = utf8_to_wide(from);
  const DWORD attributes = GetFileAttributesW(wide_from.c_str());
  const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  // A name that another program is replacing or holds open at this moment
  // (another writer's rename over the same settings file, a virus scanner
  // reading the new file) refuses the move for a short while: tried again
  // for up to about a second before the refusal counts.
  const std::wstring wide_to = utf8_to_wide(to);
  const DWORD flags = (folder ? 0 : MOVEFILE_REPLACE_EXISTING) | MOVEFILE_WRITE_THROUGH;
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags)) break;
    const DWORD code = GetLastError();
    const bool passing = code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION;
    if (!passing || attempt == 50) return windows_error(code);
    Sleep(20);
  }
  sync_folders_of(from, to);
  return {};
}

std::FILE* create_new_file(const std::string& path, std::error_code& error) {
  if (!is_valid_utf8(path) || path.empty() || path.find('\0') != std::string::npos) {
    error = std::make_error_code(std::errc::invalid_argument);
    return nullptr;
  }
  // CREATE_NEW never opens what is there, a link included.
  HANDLE handle = CreateFileW(utf8_to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    error = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? std::make_error_code(std::errc::file_exists)
                                                                      : windows_error(code);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (!file) {
    if (fd < 0) {
      CloseHandle(handle);
    } else {
      _close(fd);  // also closes the handle
    }
    DeleteFileW(utf8_to_wide(path).c_str());
    error = std::make_error_code(std::errc::too_many_files_open);
    return nullptr;
  }
  error.clear();
  return file;
}

std::error_code create_directory_no_follow(const std::string& path) {
  if (!is_valid_utf8(path) || path.empty() || path.find('\0') != std::string::npos)
    return std::make_error_code(std::errc::invalid_argument);
  const std::wstring wide = utf8_to_wide(path);
  // _wmkdir reports through errno, as the POSIX side and std::filesystem do.
  if (_wmkdir(wide.c_str()) == 0) return {};
  const int error = errno;
  if (error != EEXIST) return std::error_code(error, std::generic_category());
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::error_code(error, std::generic_category());
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::make_error_code(std::errc::not_a_directory);
  return {};
}

std::FILE* open_file_no_follow(const std::string& path) {
  if (!is_valid_utf8(path) || path.empty() || path.find('\0') != std::string::npos) return nullptr;
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target;
  // the file is emptied only once it is known to be an ordinary one.
  HANDLE handle = CreateFileW(utf8_to_wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) ||
      info.nNumberOfLinks != 1 || GetFileType(handle) != FILE_TYPE_DISK || !SetEndOfFile(handle)) {
    CloseHandle(handle);
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(handle);
    return nullptr;
  }
  std::FILE* file = _fdopen(fd, "wb");
  if (!file) _close(fd);  // also closes the handle
  return file;
}

bool seek(std::FILE* file, uint64_t offset) {
  if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return _fseeki64(file, static_cast<__int64>(offset), SEEK_SET) == 0;
}

bool seek_end(std::FILE* file) { return _fseeki64(file, 0, SEEK_END) == 0; }

bool tell(std::FILE* file, uint64_t& offset) {
  __int64 pos = _ftelli64(file);
  if (pos < 0) return false;
  offset = static_cast<uint64_t>(pos);
  return true;
}

bool set_executable(const std::string&) { return true; }

std::filesystem::path path_from_utf8(const std::string& utf8) { return std::filesystem::path(utf8_to_wide(utf8)); }

std::string path_to_utf8(const std::filesystem::path& path) { return wide_to_utf8(path.wstring()); }

bool is_absolute_path(const std::string& utf8) {
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (utf8.size() >= 3 && letter(utf8[0]) && utf8[1] == ':' && separator(utf8[2])) return true;
  return utf8.size() >= 2 && separator(utf8[0]) && separator(utf8[1]);
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) args.push_back(wide_to_utf8(wide[i]));
  LocalFree(wide);
  return args;
}

}  // namespace platform
