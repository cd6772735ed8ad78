// Replacing a small file's content so that the previous content survives any
// failure or interruption: written beside under a name of its own, flushed,
// renamed over. Also the temporary names, their clean-up and flushing a tree.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

#include "platform/platform.h"

namespace platform {

// Flushes the folder of `to`, then that of `from` only when it differs, so both folders' entries
// after a rename reach the disk; a bare file name's folder is ".".
void sync_folders_of(const std::string& from, const std::string& to) {
  const std::filesystem::path to_folder = path_from_utf8(to).parent_path();
  const std::filesystem::path from_folder = path_from_utf8(from).parent_path();
  sync_folder(to_folder.empty() ? std::string(".") : path_to_utf8(to_folder));
  if (from_folder != to_folder) sync_folder(from_folder.empty() ? std::string(".") : path_to_utf8(from_folder));
}

namespace {

// The bytes as a text-mode stream of this system writes them.
std::string with_line_ends(const std::string& text) {
#ifdef _WIN32
  std::string out;
  // Reserves room for one added carriage return per sixteen bytes; more line ends only cost a
  // reallocation.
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

constexpr char kTempMark[] = ".tmp";
constexpr size_t kTempLetters = 6;
constexpr char kTempAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool is_temp_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

std::string random_letters() {
  // One generator per thread, seeded once, so threads never share its state.
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string letters;
  for (size_t i = 0; i < kTempLetters; ++i) letters.push_back(kTempAlphabet[random() % (sizeof(kTempAlphabet) - 1)]);
  return letters;
}

std::string folder_of(const std::string& path) {
  const std::filesystem::path folder = path_from_utf8(path).parent_path();
  return folder.empty() ? std::string(".") : path_to_utf8(folder);
}

}  // namespace

std::FILE* create_temp_beside(const std::string& path, std::string& temp, std::error_code& error) {
  // Six letters of 62 give 5.6e10 names: a taken one is tried again a few
  // times, never opened.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // For "save.cfg" this gives a name like "save.cfg.tmpQ3x9Lb", the exact shape is_temp_name_of
    // recognises.
    temp = path + kTempMark + random_letters();
    std::FILE* file = create_new_file(temp, error);
    // Any failure other than a taken name ends the attempts with that error; after 16 taken names,
    // null comes back with `error` still file_exists.
    if (file || error != std::errc::file_exists) return file;
  }
  return nullptr;
}

bool is_temp_name_of(const std::string& name, const std::string& base) {
  const std::string prefix = base + kTempMark;
  // The exact length test means "a.tmpAB" or "a.tmpABCDEFG" never match, nor does a longer base
  // that merely starts with `base`.
  if (name.size() != prefix.size() + kTempLetters || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (!is_temp_letter(name[i])) return false;
  }
  return true;
}

std::error_code remove_temps_beside(const std::string& path) {
  const std::filesystem::path target = path_from_utf8(path);
  const std::string base = path_to_utf8(target.filename());
  std::error_code error;
  std::error_code first;
  std::filesystem::directory_iterator it(path_from_utf8(folder_of(path)), error);
  // Only an error opening or advancing the iterator stops the loop; a failed removal does not.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    if (!is_temp_name_of(path_to_utf8(it->path().filename()), base)) continue;
    // A link or anything else of that name goes as it is: remove() never
    // follows a link.
    std::error_code removed;
    std::filesystem::remove_all(it->path(), removed);
    if (removed && !first) first = removed;
  }
  // The first failed removal is returned ahead of an iteration error.
  return first ? first : error;
}

std::error_code sync_tree(const std::string& path) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator it(path_from_utf8(path), error);
  for (; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // symlink_status does not follow links, so a link is neither descended into nor flushed.
    const std::filesystem::file_status status = it->symlink_status(error);
    if (error) break;
    if (std::filesystem::is_directory(status)) {
      sync_folder(path_to_utf8(it->path()));
    } else if (std::filesystem::is_regular_file(status)) {
      // Only a regular file's flush error ends the walk early.
      error = sync_path(path_to_utf8(it->path()));
    }
  }
  // The top folder is flushed last, after everything inside it.
  if (!error) sync_folder(path);
  return error;
}

std::error_code write_file_replacing(const std::string& path, const std::string& contents, bool text) {
  const std::string bytes = text ? with_line_ends(contents) : contents;
  std::string temp;
  std::error_code error;
  std::FILE* file = create_temp_beside(path, temp, error);
  if (!file) return error;
  // Cleared so that a short fwrite which sets no errno reports EIO rather than an older value.
  errno = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) {
    error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
  }
  // The data must be on disk before the rename; otherwise a crash could leave the real name
  // holding empty or partial content.
  if (!error) error = sync_file(file);
  if (std::fclose(file) != 0 && !error) error = std::error_code(errno != 0 ? errno : EIO, std::generic_category());
  // The rename happens only after write, flush and close all succeeded; on any failure the
  // original file is left as it was and only the temporary is removed.
  if (!error) error = rename_path(temp, path);
  if (error) {
    std::error_code ignored;
    std::filesystem::remove(path_from_utf8(temp), ignored);
    return error;
  }
  return {};
}

}  // namespace platform
