// Extraction of the system area and the file system of a disc.
#include "disc/extract.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/path_text.h"
#include "platform/platform.h"
#include "platform/write_error.h"

namespace gc {
namespace {

constexpr uint64_t kCopyPiece = 4 * 1024 * 1024;
constexpr uint64_t kBootSize = 0x440;
constexpr uint64_t kBi2Offset = 0x440;
constexpr uint64_t kBi2Size = 0x2000;

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9 open devices on Windows, with or
// without an extension.
bool is_device_name(std::string_view component) {
  std::string stem(component.substr(0, component.find('.')));
  std::transform(stem.begin(), stem.end(), stem.begin(), ascii_upper);
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) && stem[3] >= '1' &&
         stem[3] <= '9';
}

bool is_safe_component(std::string_view component) {
  if (component.empty()) return false;
  // Covers ".", ".." and longer dot runs, which Windows trims towards "..".
  if (component.back() == '.' || component.back() == ' ') return false;
  return !is_device_name(component);
}

// `relative` below `folder`, as UTF-8; only called with checked paths.
std::string child(const std::filesystem::path& folder, const std::string& relative) {
  return platform::path_to_utf8(folder / platform::path_from_utf8(relative));
}

// Creates (or accepts) each folder of `relative` below `base`, which must
// exist, one component at a time and never through a link, so nothing lands
// outside `base` whatever was planted in it. `relative` has been checked.
bool create_folders_below(const std::filesystem::path& base, const std::filesystem::path& relative) {
  std::filesystem::path folder = base;
  for (const std::filesystem::path& component : relative) {
    folder /= component;
    if (platform::create_directory_no_follow(platform::path_to_utf8(folder))) return false;
  }
  return true;
}

// The error of the stdio call that just failed (some leave errno alone).
std::error_code last_error() { return std::error_code(errno != 0 ? errno : EIO, std::generic_category()); }

// " (reason)" for a failed write, a full disk as "disk full".
std::string write_reason(const std::error_code& error) { return " (" + platform::write_error_reason(error) + ")"; }

// Writes a file that must not be a link; see platform::open_file_no_follow.
// The system's error, or an empty code.
std::error_code write_new_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  errno = 0;
  std::FILE* file = platform::open_file_no_follow(path);
  if (!file) return last_error();
  std::error_code error;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = last_error();
  if (std::fclose(file) != 0 && !error) error = last_error();
  return error;
}

using PartReader = std::vector<uint8_t> (*)(DiscImage&);

const struct {
  const char* name;
  PartReader read;
} kSystemParts[] = {
    {"boot.bin", [](DiscImage& disc) { return disc.read_bytes(0, kBootSize); }},
    {"bi2.bin", [](DiscImage& disc) { return disc.read_bytes(kBi2Offset, kBi2Size); }},
    {"apploader.img", [](DiscImage& disc) { return disc.read_apploader_bytes(); }},
    {"main.dol", [](DiscImage& disc) { return disc.read_dol_bytes(); }},
    {"fst.bin", [](DiscImage& disc) { return disc.read_bytes(disc.header.fst_offset, disc.header.fst_size); }},
};

}  // namespace

bool write_file(const std::string& path, const void* data, size_t length) {
  std::FILE* file = platform::open_file(path, "wb");
  if (!file) return false;
  bool ok = length == 0 || std::fwrite(data, 1, length, file) == length;
  ok = std::fclose(file) == 0 && ok;
  return ok;
}

bool is_safe_entry_path(std::string_view path) {
  if (path.empty() || !platform::is_valid_utf8(path)) return false;
  if (path.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  while (true) {
    size_t end = path.find_first_of("/\\", start);
    if (!is_safe_component(path.substr(start, end == std::string_view::npos ? end : end - start))) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

bool extract_disc(DiscImage& disc, const std::string& out_dir, std::string& error, const ProgressFn& progress) {
  // (On POSIX any name is bytes the system takes; Windows needs UTF-8.)
  if (!out_dir.empty() && !platform::is_openable_path(out_dir)) {
    error = "Could not create output folder: the folder name is not valid UTF-8";
    return false;
  }
  const std::filesystem::path out = platform::path_from_utf8(out_dir);
  const std::filesystem::path sys = out / "sys";
  const std::filesystem::path files = out / "files";
  // The output folder itself is the caller's choice and may be reached
  // through links; below it nothing is followed.
  std::error_code ec;
  std::filesystem::create_directories(out, ec);  // a failure shows up below
  const bool sys_ok = !platform::create_directory_no_follow(platform::path_to_utf8(sys));
  ec = platform::create_directory_no_follow(platform::path_to_utf8(files));
  if (ec) {
    error = "Could not create output folder: " + ec.message();
    return false;
  }

  // Every system part must be readable before any is written. Each one is up
  // to 24 MiB, so they are checked and then written one at a time rather
  // than all held at once.
  for (const auto& part : kSystemParts) {
    if (part.read(disc).empty()) {
      error = "Failed to read system area of the disc.";
      return false;
    }
  }
  for (const auto& part : kSystemParts) {
    const std::vector<uint8_t> bytes = part.read(disc);
    if (bytes.empty()) {
      error = "Failed to read system area of the disc.";
      return false;
    }
    const std::error_code written = sys_ok ? write_new_file(platform::path_to_utf8(sys / part.name), bytes)
                                           : std::make_error_code(std::errc::not_a_directory);
    if (written) {
      // A full disk is named as such, with the file; other causes (a link
      // planted under the name, say) keep the plain text.
      error = platform::is_disk_full(written) ? std::string("Failed to write system files: sys/") + part.name + " (disk full)"
                                 : "Failed to write system files.";
      return false;
    }
  }

  uint64_t total = 0;
  for (const FileEntry& entry : disc.files) total += entry.size;
  uint64_t done = 0;
  std::vector<uint8_t> buffer(kCopyPiece);

  for (const FileEntry& entry : disc.files) {
    if (!is_safe_entry_path(entry.path)) {
      error = "Could not create " + platform::display_path(entry.path) + " (unsafe name in the file system table)";
      return false;
    }
    const std::filesystem::path relative = platform::path_from_utf8(entry.path);
    if (entry.is_dir) {
      create_folders_below(files, relative);  // a file inside reports a failure
      continue;
    }
    std::FILE* file = nullptr;
    errno = 0;
    if (create_folders_below(files, relative.parent_path()))
      file = platform::open_file_no_follow(child(files, entry.path));
    if (!file) {
      error = "Could not create " + entry.path;
      if (errno != 0 && platform::is_disk_full(last_error())) error += " (disk full)";
      return false;
    }
    uint64_t offset = entry.offset;
    uint64_t remaining = entry.size;
    while (remaining > 0) {
      const uint64_t piece = std::min(remaining, kCopyPiece);
      if (!disc.read(offset, buffer.data(), piece)) {
        std::fclose(file);
        error = "I/O error while extracting " + entry.path;
        if (!disc.reader->error.empty()) error += " (" + disc.reader->error + ")";
        return false;
      }
      errno = 0;
      if (std::fwrite(buffer.data(), 1, static_cast<size_t>(piece), file) != piece) {
        const std::error_code written = last_error();
        std::fclose(file);
        error = "I/O error while extracting " + entry.path + write_reason(written);
        return false;
      }
      offset += piece;
      remaining -= piece;
      done += piece;
      if (progress && !progress(done, total)) {
        std::fclose(file);
        error = "Cancelled.";
        return false;
      }
    }
    errno = 0;
    if (std::fclose(file) != 0) {
      error = "I/O error while extracting " + entry.path + write_reason(last_error());
      return false;
    }
  }
  return true;
}

}  // namespace gc
