// Unpacking a zip archive into a folder: a plan made and checked before
// anything is written (names, where each entry's data lies, links, the total
// size), then each file streamed to disk.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <system_error>
#include <tuple>
#include <unordered_set>
#include <utility>

#include "disc/bytes.h"
#include "launcher/builder/zip.h"
#include "launcher/builder/zip_internal.h"
#include "launcher/builder/zip_links.h"
#include "platform/platform.h"
#include "platform/write_error.h"

namespace builder {

using namespace zip_detail;

namespace {

// Progress is also told within a large file, every so many bytes.
constexpr uint64_t kProgressStep = uint64_t{16} << 20;

// One file to write: `data` is the entry whose bytes it gets (a link's
// target for a link that resolves inside the archive, else the entry itself).
struct Planned {
  const ZipEntry* entry = nullptr;
  const ZipEntry* data = nullptr;
  std::string mapped;
  uint64_t data_offset = 0;  // of `data`
};

bool is_unsafe_name(const std::string& name) {
  return name.find("..") != std::string::npos || name.front() == '/' || name.find(':') != std::string::npos;
}

// An entry that Unix made as a regular file with an execute bit set.
bool wants_executable(const ZipEntry& entry) {
  const std::optional<uint32_t> mode = unix_mode(entry);
  if (!mode) return false;
  const uint32_t type = *mode & kModeTypeMask;
  return (type == kModeRegular || type == 0) && (*mode & kModeAnyExecute) != 0;
}

// Where the entry's data starts (after its local header) and ends; both
// inside the file.
bool locate_data(std::FILE* file, uint64_t file_size, const ZipEntry& entry, uint64_t& data_offset,
                 uint64_t& data_end, std::string& error) {
  uint8_t local[kLocalSize];
  if (!read_at(file, entry.local_header_offset, local, sizeof local) || gc::load_le32(local) != kLocalSignature) {
    error = "corrupt entry " + entry.name;
    return false;
  }
  // The local header's own lengths, which may differ from the central ones.
  data_offset = entry.local_header_offset + kLocalSize + gc::load_le16(local + 26) + gc::load_le16(local + 28);
  if (data_offset > file_size || entry.compressed_size > file_size - data_offset) {
    error = "cannot read " + entry.name;
    return false;
  }
  data_end = data_offset + entry.compressed_size;
  return true;
}

// Entries whose headers and data share bytes (a directory pointing several
// entries at one record makes an archive unpack to far more than it holds)
// are refused: the later of two in the file cannot be read.
bool check_no_overlap(std::vector<std::pair<uint64_t, uint64_t>> ranges, const std::vector<const ZipEntry*>& owners,
                      std::string& error) {
  std::vector<size_t> order(ranges.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return std::tie(ranges[a], a) < std::tie(ranges[b], b); });
  for (size_t i = 1; i < order.size(); ++i) {
    if (ranges[order[i]].first < ranges[order[i - 1]].second) {
      error = "cannot read " + owners[order[i]]->name;
      return false;
    }
  }
  return true;
}

// The text of a link entry; false (and the error) when it cannot be read.
bool link_text(std::FILE* file, const Planned& item, std::string& text, std::string& error) {
  text.clear();
  return stream_entry_data(
      file, *item.entry, item.data_offset,
      [&](const uint8_t* data, size_t size) {
        text.append(reinterpret_cast<const char*>(data), size);
        return true;
      },
      error);
}

// Links whose target is another file of the plan become copies of it and
// move to the end of the plan, after the files they copy.
bool resolve_links(std::FILE* file, std::vector<Planned>& plan, std::string& error) {
  std::map<std::string, size_t> by_name;
  for (size_t i = 0; i < plan.size(); ++i) by_name[plan[i].mapped] = i;
  std::vector<Planned> files, copies;
  for (const Planned& item : plan) {
    if (!is_link(*item.entry) || item.entry->uncompressed_size > kLongestLinkText) {
      files.push_back(item);
      continue;
    }
    // Follow the chain of links to a file, a few steps at most.
    const Planned* at = &item;
    std::string name = item.mapped;
    for (int step = 0; at != nullptr && is_link(*at->entry) && step < 8; ++step) {
      if (at->entry->uncompressed_size > kLongestLinkText) {
        at = nullptr;
        break;
      }
      std::string text;
      if (!link_text(file, *at, text, error)) return false;
      std::optional<std::string> target = link_target_name(name, text);
      auto found = target ? by_name.find(*target) : by_name.end();
      at = found == by_name.end() ? nullptr : &plan[found->second];
      if (at) name = at->mapped;
    }
    if (at == nullptr || is_link(*at->entry)) {
      files.push_back(item);  // pointing outside, nowhere or round: a plain file with the link's text
    } else {
      Planned copy = item;
      copy.data = at->entry;
      copy.data_offset = at->data_offset;
      copies.push_back(std::move(copy));
    }
  }
  files.insert(files.end(), copies.begin(), copies.end());
  plan = std::move(files);
  return true;
}

// Makes the folders of `mapped` below `dest` one at a time, never through a
// link that the folder may already hold; `made` remembers the ones done. The
// destination itself is the caller's and is made as an ordinary path.
bool make_folders(const std::filesystem::path& dest, const std::string& mapped, std::unordered_set<std::string>& made) {
  if (made.insert("").second) {
    std::error_code ignored;  // a destination that cannot be made shows up when the file is
    std::filesystem::create_directories(dest, ignored);
  }
  for (size_t slash = mapped.find('/'); slash != std::string::npos; slash = mapped.find('/', slash + 1)) {
    const std::string folder = mapped.substr(0, slash);
    if (folder.empty() || folder.back() == '/' || made.count(folder)) continue;
    if (platform::create_directory_no_follow(platform::path_to_utf8(dest / platform::path_from_utf8(folder))))
      return false;
    made.insert(folder);
  }
  return true;
}

}  // namespace

bool extract_zip(const std::string& archive_path, const std::string& dest_dir, const NameMapFn& name_map,
                 const ZipProgressFn& progress, std::string& error) {
  return extract_zip(archive_path, dest_dir, name_map, progress, ZipLimits{}, error);
}

bool extract_zip(const std::string& archive_path, const std::string& dest_dir, const NameMapFn& name_map,
                 const ZipProgressFn& progress, const ZipLimits& limits, std::string& error) {
  File file(platform::open_file(archive_path, "rb"));
  if (!file) {
    error = "cannot open " + archive_path;
    return false;
  }
  uint64_t file_size = 0;
  std::vector<ZipEntry> entries;
  if (!read_directory(file.get(), file_size, entries, error)) return false;

  // The whole plan is made, and every name checked, before anything is written.
  std::vector<Planned> plan;
  for (const ZipEntry& entry : entries) {
    if (entry.name.empty() || entry.name.back() == '/') continue;  // folders appear as files need them
    std::string mapped = name_map ? name_map(entry.name) : entry.name;
    if (mapped.empty()) continue;
    if (is_unsafe_name(mapped)) {
      error = "unsafe path in zip: " + entry.name;
      return false;
    }
    plan.push_back(Planned{&entry, &entry, std::move(mapped), 0});
  }
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  std::vector<const ZipEntry*> owners;
  for (Planned& item : plan) {
    uint64_t data_end = 0;
    if (!locate_data(file.get(), file_size, *item.entry, item.data_offset, data_end, error)) return false;
    ranges.emplace_back(item.entry->local_header_offset, data_end);
    owners.push_back(item.entry);
  }
  if (!check_no_overlap(std::move(ranges), owners, error)) return false;
  error.clear();
  if (!resolve_links(file.get(), plan, error)) return false;

  uint64_t total = 0;
  for (const Planned& item : plan) total += item.data->uncompressed_size;
  const uint64_t ratio_limit = file_size > UINT64_MAX / limits.ratio ? UINT64_MAX : file_size * limits.ratio;
  const uint64_t limit = std::min(ratio_limit, limits.max_bytes);
  if (total > limit) {
    error = "the archive would unpack to " + std::to_string(total) + " bytes, more than the " + std::to_string(limit) +
            " allowed for its size";
    return false;
  }

  const std::filesystem::path dest = platform::path_from_utf8(dest_dir);
  std::unordered_set<std::string> made_folders;
  uint64_t written = 0;
  uint64_t next_report = kProgressStep;
  for (const Planned& item : plan) {
    const std::string target = platform::path_to_utf8(dest / platform::path_from_utf8(item.mapped));
    std::FILE* out = make_folders(dest, item.mapped, made_folders) ? platform::open_file_no_follow(target) : nullptr;
    if (!out) {
      error = "cannot write " + item.mapped;
      return false;
    }
    bool ok = stream_entry_data(
        file.get(), *item.data, item.data_offset,
        [&](const uint8_t* data, size_t size) {
          if (std::fwrite(data, 1, size, out) != size) {
            error = platform::write_failure_text(item.mapped, errno);
            return false;
          }
          written += size;
          if (progress && written >= next_report) {
            next_report = written + kProgressStep;
            if (!progress(written, total)) {
              error = "cancelled";
              return false;
            }
          }
          return true;
        },
        error);
    if (std::fclose(out) != 0 && ok) {
      error = platform::write_failure_text(item.mapped, errno);
      ok = false;
    }
    if (ok && wants_executable(*item.data) && !platform::set_executable(target)) {
      error = "cannot write " + item.mapped;
      ok = false;
    }
    if (!ok) {
      // No half-written file stays behind.
      std::error_code ignored;
      std::filesystem::remove(platform::path_from_utf8(target), ignored);
      return false;
    }
    if (progress && !progress(written, total)) {
      error = "cancelled";
      return false;
    }
  }
  return true;
}

}  // namespace builder
