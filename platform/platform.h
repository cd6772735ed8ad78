// The thin layer between the programs and the operating system. Paths and
// arguments are UTF-8 everywhere else; only this layer knows how the system
// wants them (UTF-16 on Windows, bytes on POSIX).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Opens a UTF-8 path with a C stdio mode ("rb", "wb", ...). Returns null when
// the path is not valid UTF-8 or the file cannot be opened.
std::FILE* open_file(const std::string& path, const char* mode);

// The whole content of a file at a UTF-8 path; empty when it cannot be opened
// or read, or when it holds more than `max_size` bytes (reading stops there,
// so a device or a huge file costs no more than the limit). Callers pass a
// limit suited to what they read.
constexpr uint64_t kWholeFileLimit = 64u << 20;
std::vector<uint8_t> read_whole_file(const std::string& path, uint64_t max_size = kWholeFileLimit);

// Creates a folder at a UTF-8 path (its parent must exist) or accepts a real
// folder already there, but never a symbolic link or other reparse point: an
// existing link gives errc::too_many_symbolic_link_levels, anything else that
// is not a folder errc::not_a_directory. An empty code means success.
std::error_code create_directory_no_follow(const std::string& path);

// Opens a UTF-8 path for writing from its start, like mode "wb", without ever
// writing through a link: an existing symbolic link or reparse point, a file
// with further hard links or anything but a regular file is refused (null,
// nothing touched). Only the last component is checked; the caller creates the
// folders above it with create_directory_no_follow.
std::FILE* open_file_no_follow(const std::string& path);

// 64-bit positioning of a stdio stream.
bool seek(std::FILE* file, uint64_t offset);
bool seek_end(std::FILE* file);
bool tell(std::FILE* file, uint64_t& offset);

// Lets everyone read and run the file at a UTF-8 path (mode 0755); Windows has
// no such bit, and there it does nothing. False when the mode cannot be set.
bool set_executable(const std::string& path);

// A filesystem path from UTF-8 text and back.
std::filesystem::path path_from_utf8(const std::string& utf8);
std::string path_to_utf8(const std::filesystem::path& path);

// True when a UTF-8 path names its place without a current folder or drive:
// here it starts with "/"; on Windows it is "C:\x", "C:/x", "\\server\x" or
// "//server/x" ("C:x" and "\x" are relative there).
bool is_absolute_path(const std::string& utf8);

// The program's arguments as UTF-8 (on Windows from the wide command line).
std::vector<std::string> utf8_arguments(int argc, char** argv);

#ifdef _WIN32
std::wstring utf8_to_wide(const std::string& utf8);
std::string wide_to_utf8(const std::wstring& wide);
#endif

}  // namespace platform
