// Extraction of the system area and the file system of a disc.
#include "disc/extract.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/platform.h"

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

// The path for messages: unchanged when it is valid UTF-8, otherwise with the
// stray bytes shown as '?'.
std::string printable(const std::string& path) {
  if (platform::is_valid_utf8(path)) return path;
  std::string out = path;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) c = '?';
  }
  return out;
}

// `relative` below `folder`, as UTF-8; only called with checked paths.
std::string child(const std::filesystem::path& folder, const std::string& relative) {
  return platform::path_to_utf8(folder / platform::path_from_utf8(relative));
}

void create_folders(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);  // failures show up when a file is created
}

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
  if (!platform::is_valid_utf8(out_dir)) {
    error = "Could not create output folder: the folder name is not valid UTF-8";
    return false;
  }
  const std::filesystem::path out = platform::path_from_utf8(out_dir);
  create_folders(out / "sys");
  std::error_code ec;
  std::filesystem::create_directories(out / "files", ec);
  if (ec) {
    error = "Could not create output folder: " + ec.message();
    return false;
  }

  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } system_files[] = {
      {"sys/boot.bin", disc.read_bytes(0, kBootSize)},
      {"sys/bi2.bin", disc.read_bytes(kBi2Offset, kBi2Size)},
      {"sys/apploader.img", disc.read_apploader_bytes()},
      {"sys/main.dol", disc.read_dol_bytes()},
      {"sys/fst.bin", disc.read_bytes(disc.header.fst_offset, disc.header.fst_size)},
  };
  for (const auto& part : system_files) {
    if (part.bytes.empty()) {
      error = "Failed to read system area of the disc.";
      return false;
    }
  }
  for (const auto& part : system_files) {
    if (!write_file(child(out, part.name), part.bytes.data(), part.bytes.size())) {
      error = "Failed to write system files.";
      return false;
    }
  }

  uint64_t total = 0;
  for (const FileEntry& entry : disc.files) total += entry.size;
  uint64_t done = 0;
  std::vector<uint8_t> buffer(kCopyPiece);

  for (const FileEntry& entry : disc.files) {
    if (!is_safe_entry_path(entry.path)) {
      error = "Could not create " + printable(entry.path) + " (unsafe name in the file system table)";
      return false;
    }
    const std::string target = child(out / "files", entry.path);
    const std::filesystem::path target_path = platform::path_from_utf8(target);
    if (entry.is_dir) {
      create_folders(target_path);
      continue;
    }
    create_folders(target_path.parent_path());
    std::FILE* file = platform::open_file(target, "wb");
    if (!file) {
      error = "Could not create " + entry.path;
      return false;
    }
    uint64_t offset = entry.offset;
    uint64_t remaining = entry.size;
    while (remaining > 0) {
      const uint64_t piece = std::min(remaining, kCopyPiece);
      if (!disc.read(offset, buffer.data(), piece) ||
          std::fwrite(buffer.data(), 1, static_cast<size_t>(piece), file) != piece) {
        std::fclose(file);
        error = "I/O error while extracting " + entry.path;
        if (!disc.reader->error.empty()) error += " (" + disc.reader->error + ")";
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
    if (std::fclose(file) != 0) {
      error = "I/O error while extracting " + entry.path;
      return false;
    }
  }
  return true;
}

}  // namespace gc
