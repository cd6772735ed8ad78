// The compiler toolchain: found in place, or downloaded once (bounded in
// size and speed), checked against its SHA-256, unpacked into a fresh folder
// beside the kit's toolchain folder and moved into place. Nothing is ever
// deleted that the unpacking did not make.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "launcher/builder/folders.h"
#include "launcher/builder/game_builder.h"
#include "launcher/builder/path_join.h"
#include "launcher/builder/sha256.h"
#include "launcher/builder/zip.h"
#include "platform/http.h"
#include "platform/platform.h"

namespace builder {

namespace fs = std::filesystem;

namespace {

constexpr double kMiB = 1048576.0;
// Folders that this code makes beside the toolchain folder carry this file,
// so that only they are ever removed.
constexpr const char* kMadeHere = ".tinlantern-unpacked";
constexpr const char* kUnpackingSuffix = ".unpacking-";
constexpr const char* kPreviousSuffix = ".previous-";

void remove_file(const std::string& path) {
  std::error_code ec;
  fs::remove(platform::path_from_utf8(path), ec);
}

bool is_digest_text(const std::string& text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The archive's file name: the last segment of the address's path, without
// a query or a fragment; "" when that names no file that can be made here.
std::string archive_name(const std::string& url) {
  std::string address = url.substr(0, url.find('#'));
  address = address.substr(0, address.find('?'));
  const size_t scheme = address.find("://");
  if (scheme != std::string::npos && address.find('/', scheme + 3) == std::string::npos) return "";
  const size_t slash = address.rfind('/');
  std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
  const bool unusable = name.empty() || name == "." || name == ".." ||
                        std::any_of(name.begin(), name.end(), [](char c) {
                          return static_cast<unsigned char>(c) < 0x20 || std::string("\\:*\"<>|").find(c) != std::string::npos;
                        });
  return unusable ? "" : name;
}

bool made_here(const std::string& folder) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(platform::path_from_utf8(folder), ec)) &&
         fs::is_regular_file(fs::symlink_status(platform::path_from_utf8(join_path(folder, kMadeHere)), ec));
}

// A folder that did not exist before, named `base` + `suffix` + 8 hex
// digits, with the mark inside; "" when none could be made.
std::string make_fresh_folder(const std::string& base, const char* suffix, bool mark) {
  static std::mt19937 random(static_cast<unsigned>(std::random_device{}() ^
                                                   std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(random()));
    const std::string folder = base + suffix + digits;
    std::error_code ec;
    if (!fs::create_directory(platform::path_from_utf8(folder), ec)) {
      if (ec) return "";
      continue;  // taken
    }
    if (mark) {
      std::FILE* file = platform::open_file(join_path(folder, kMadeHere), "wb");
      if (!file || std::fclose(file) != 0) {
        remove_tree(folder);
        return "";
      }
    }
    return folder;
  }
  return "";
}

// Unpacking folders that a killed run left beside the toolchain folder.
void remove_leftovers(const std::string& dir) {
  const fs::path path = platform::path_from_utf8(dir);
  const std::string prefix = platform::path_to_utf8(path.filename()) + kUnpackingSuffix;
  std::error_code ec;
  for (fs::directory_iterator it(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = platform::path_to_utf8(it->path().filename());
    const std::string folder = platform::path_to_utf8(it->path());
    if (name.compare(0, prefix.size(), prefix) == 0 && made_here(folder)) remove_tree(folder);
  }
}

// The part of the archive's entry names that every entry shares as its first
// folder ("top/"), or "" when there is none.
std::string top_folder_prefix(const std::vector<ZipEntry>& entries) {
  if (entries.empty()) return "";
  size_t slash = entries.front().name.find('/');
  if (slash == std::string::npos) return "";
  std::string prefix = entries.front().name.substr(0, slash + 1);
  for (const ZipEntry& entry : entries) {
    if (entry.name.compare(0, prefix.size(), prefix) != 0) return "";
  }
  return prefix;
}

// Puts the unpacked folder at `dir`. Whatever was there moves aside first;
// it is removed only when the unpacking made it, else kept and named in
// `kept`.
bool move_into_place(const std::string& unpacked, const std::string& dir, std::string& kept, std::string& error) {
  std::string previous;
  std::error_code ec;
  if (exists(dir)) {
    previous = make_fresh_folder(dir, kPreviousSuffix, false);
    if (!previous.empty()) fs::rename(platform::path_from_utf8(dir), platform::path_from_utf8(previous), ec);
    if (previous.empty() || ec) {
      if (!previous.empty()) remove_tree(previous);
      error = "cannot move the compiler into place: " + (ec ? ec.message() : "cannot make a folder beside " + dir);
      return false;
    }
  }
  fs::rename(platform::path_from_utf8(unpacked), platform::path_from_utf8(dir), ec);
  if (ec) {
    std::error_code ignored;
    if (!previous.empty()) fs::rename(platform::path_from_utf8(previous), platform::path_from_utf8(dir), ignored);
    error = "cannot move the compiler into place: " + ec.message();
    return false;
  }
  if (!previous.empty()) {
    if (made_here(previous)) {
      remove_tree(previous);
    } else {
      kept = previous;
    }
  }
  return true;
}

}  // namespace

bool GameBuilder::get_toolchain(const BuildKit& kit, const BuildProgressFn& progress, const std::atomic<bool>& cancel,
                                std::string& error) {
  if (kit.has_compiler()) {
    log("compiler: " + kit.compiler);
    return true;
  }
  if (kit.toolchain_url.empty() || kit.toolchain_sha256.empty()) {
    error = "compiler not found: " + kit.compiler;
    return false;
  }
  // A digest that can never match would cost a download every time.
  if (!is_digest_text(kit.toolchain_sha256)) {
    error = "toolchain_sha256 in kit.ini must be 64 lowercase hexadecimal digits";
    return false;
  }
  const std::string file = archive_name(kit.toolchain_url);
  if (file.empty()) {
    error = "toolchain_url names no file (kit.ini)";
    return false;
  }

  std::string downloads = join_path(kit.dir, "downloads");
  make_folders(downloads);
  std::string archive = join_path(downloads, file);
  std::string part = archive + ".part";

  if (!exists(archive)) {
    log("downloading " + kit.toolchain_url);
    auto download_progress = [&](uint64_t done, uint64_t total) {
      double whole = total != 0 ? double(total) : double(kit.toolchain_size_mb) * kMiB;
      char numbers[64];
      std::snprintf(numbers, sizeof numbers, "  %.0f / %.0f MB", double(done) / kMiB, whole / kMiB);
      double fraction = whole > 0 ? std::min(1.0, double(done) / whole) : 0.0;
      progress("Downloading the compiler (" + kit.toolchain_name + ")" + numbers, fraction);
      return !cancel.load();
    };
    // Twice the size the kit names, and some, or 4 GiB without a size.
    platform::DownloadLimits limits;
    if (kit.toolchain_size_mb > 0) limits.max_bytes = (uint64_t(kit.toolchain_size_mb) * 2 + 64) << 20;
    limits.cancelled = [&] { return cancel.load(); };
    std::string download_error;
    if (!platform::http_download(kit.toolchain_url, part, download_progress, limits, download_error)) {
      remove_file(part);
      error = "download failed: " + download_error;
      return false;
    }
    std::error_code ec;
    fs::rename(platform::path_from_utf8(part), platform::path_from_utf8(archive), ec);
    if (ec) {
      error = "cannot save " + archive;
      return false;
    }
  }

  progress("Checking the download", 0);
  std::string digest = sha256_file_hex(archive, error);
  if (digest.empty()) return false;  // unreadable: kept, it may be good
  log("toolchain sha256: " + digest);
  if (kit.toolchain_sha256 != digest) {
    remove_file(archive);
    error = "the downloaded compiler does not match the expected checksum; try again";
    return false;
  }

  std::vector<ZipEntry> entries;
  std::string directory_error;
  if (!read_zip_directory(archive, entries, directory_error)) {
    error = "unpacking " + file + ": " + directory_error;
    return false;
  }
  const std::string prefix = top_folder_prefix(entries);
  auto name_map = [&](const std::string& name) -> std::string {
    std::string rest = name.substr(prefix.size());
    for (const std::string& skip : kit.toolchain_skip) {
      if (rest.compare(0, skip.size(), skip) == 0) return "";
    }
    return rest;
  };
  auto unpack_progress = [&](uint64_t done, uint64_t total) {
    progress("Unpacking the compiler", total != 0 ? double(done) / double(total) : 0.0);
    return !cancel.load();
  };

  const std::string dir = without_trailing_separators(kit.toolchain_dir);
  remove_leftovers(dir);
  const std::string unpack_dir = make_fresh_folder(dir, kUnpackingSuffix, true);
  if (unpack_dir.empty()) {
    error = "unpacking the compiler failed: cannot make a folder beside " + dir;
    return false;
  }
  log("unpacking to " + kit.toolchain_dir);
  std::string unpack_error;
  if (!extract_zip(archive, unpack_dir, name_map, unpack_progress, unpack_error)) {
    remove_tree(unpack_dir);
    error = "unpacking the compiler failed: " + unpack_error;
    return false;
  }
  std::string kept;
  if (!move_into_place(unpack_dir, dir, kept, error)) {
    remove_tree(unpack_dir);
    return false;
  }
  if (!kept.empty()) log("the previous " + dir + " is kept as " + kept);
  if (kit.has_compiler()) {
    remove_file(archive);
    return true;
  }
  error = "the compiler download does not contain " + kit.compiler;
  return false;
}

}  // namespace builder
