// The compiler toolchain: found in place, or downloaded once, checked against
// its SHA-256, unpacked and moved into the kit's toolchain folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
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

void remove_file(const std::string& path) {
  std::error_code ec;
  fs::remove(platform::path_from_utf8(path), ec);
}

bool exists(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::status(platform::path_from_utf8(path), ec));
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

  std::string downloads = join_path(kit.dir, "downloads");
  {
    std::error_code ec;
    fs::create_directories(platform::path_from_utf8(downloads), ec);
  }
  size_t slash = kit.toolchain_url.rfind('/');
  std::string file = slash == std::string::npos ? kit.toolchain_url : kit.toolchain_url.substr(slash + 1);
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
    std::string download_error;
    if (!platform::http_download(kit.toolchain_url, part, download_progress, download_error)) {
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
  std::string digest = sha256_file_hex(archive);
  log("toolchain sha256: " + digest);
  if (kit.toolchain_sha256 != digest) {
    remove_file(archive);
    error = "the downloaded compiler does not match the expected checksum; try again";
    return false;
  }

  std::vector<ZipEntry> entries;
  if (!read_zip_directory(archive, entries, error)) return false;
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

  std::string unpack_dir = kit.toolchain_dir + ".tmp";
  remove_tree(unpack_dir);
  log("unpacking to " + kit.toolchain_dir);
  std::string unpack_error;
  if (!extract_zip(archive, unpack_dir, name_map, unpack_progress, unpack_error)) {
    remove_tree(unpack_dir);
    error = "unpacking the compiler failed: " + unpack_error;
    return false;
  }
  remove_tree(kit.toolchain_dir);
  std::error_code ec;
  fs::rename(platform::path_from_utf8(unpack_dir), platform::path_from_utf8(kit.toolchain_dir), ec);
  if (ec) {
    error = "cannot move the compiler into place: " + ec.message();
    return false;
  }
  if (kit.has_compiler()) {
    remove_file(archive);
    return true;
  }
  error = "the compiler download does not contain " + kit.compiler;
  return false;
}

}  // namespace builder
