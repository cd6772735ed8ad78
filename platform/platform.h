// The thin layer between the programs and the operating system. Paths and
// arguments are UTF-8 everywhere else; only this layer knows how the system
// wants them (UTF-16 on Windows, bytes on POSIX).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace platform {

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// Opens a UTF-8 path with a C stdio mode ("rb", "wb", ...). Returns null when
// the path is not valid UTF-8 or the file cannot be opened.
std::FILE* open_file(const std::string& path, const char* mode);

// Opens a UTF-8 path for reading ("rb" or "r") only when it names a regular
// file (or a link to one), without blocking on a FIFO or a device. Null when
// it cannot be opened, with `error` set: errc::no_such_file_or_directory when
// nothing is there, errc::invalid_argument for something other than a
// regular file (a folder, FIFO, device or socket), else the system's error.
std::FILE* open_regular_file(const std::string& path, const char* mode, std::error_code& error);

// The whole text of a regular file of at most `max_size` bytes, read through
// open_regular_file. False with `error` empty when no file is there, else
// with "not a regular file: PATH", "cannot read PATH (reason)" or "PATH is
// larger than N bytes".
bool read_regular_file(const std::string& path, uint64_t max_size, std::string& text, std::string& error);

// Replaces the file at `path` by `bytes` without ever leaving it half
// written: the bytes go to a temporary file of this writer's own beside
// `path` (create_temp_beside), are flushed to the disk, and the file is
// renamed over `path`; the folder entry is flushed too. On failure the
// previous file stays, the temporary one is removed, and the system's error
// is returned. With `text`, each line feed is written as the system's line
// end (CR LF on Windows), as a text-mode stream would.
std::error_code write_file_replacing(const std::string& path, const std::string& bytes, bool text = false);

// Creates a new, empty file at `path` for writing ("wb"): O_CREAT | O_EXCL
// (CREATE_NEW on Windows), so an existing file, link or anything else of
// that name is never opened. Null with `error` set (errc::file_exists when
// the name is taken).
std::FILE* create_new_file(const std::string& path, std::error_code& error);

// Creates a new, empty file beside `path` for writing, under a name no other
// writer uses: `path` + ".tmp" + six random letters or digits, created
// exclusively (O_EXCL / CREATE_NEW, never through a link). Its name goes to
// `temp`. Null with `error` set when it cannot be made.
std::FILE* create_temp_beside(const std::string& path, std::string& temp, std::error_code& error);

// True when `name` (a file name, no folder) is one of create_temp_beside's
// names for a file named `base`.
bool is_temp_name_of(const std::string& name, const std::string& base);

// Removes the temporary files that writers killed halfway left beside
// `path` (see create_temp_beside). The first error, or an empty code.
std::error_code remove_temps_beside(const std::string& path);

// Flushes a written stream's data to the disk (fflush, then fsync /
// _commit). The system's error, or an empty code.
std::error_code sync_file(std::FILE* file);

// Flushes the data of the regular file at `path` to the disk (fsync;
// FlushFileBuffers on Windows), without following a link.
std::error_code sync_path(const std::string& path);

// Flushes a folder's entries (names created, renamed or removed in it) to
// the disk: fsync on the folder. Windows has no documented way for a program
// to do this; there the folder's handle is flushed (FlushFileBuffers), which
// NTFS honours by writing out its log of the folder's changes, and a file
// system that refuses reports its error (callers that must know the rename
// reached the disk then rely on rename_path's write-through).
std::error_code sync_folder(const std::string& path);

// Flushes every file and folder below `path`, and `path` itself. The error
// is a file's: folders are flushed as sync_folder can (see there).
std::error_code sync_tree(const std::string& path);

// Renames `from` (a file or a folder) to `to`, replacing a file there, then
// flushes the folder entries of both names (best effort: the error returned
// is the rename's, so a failure always means nothing moved). On Windows MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH: the call returns only
// once the system has written the move through to the disk (for a move that
// is done as a copy and delete this is documented; a rename on one volume is
// a change in the file system's own log, which the folder flush then
// writes). Never copies: a move across file systems fails.
std::error_code rename_path(const std::string& from, const std::string& to);

// Flushes the folders that hold `from` and `to` (one flush when they share
// it), best effort: what a rename leaves to be written.
void sync_folders_of(const std::string& from, const std::string& to);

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
