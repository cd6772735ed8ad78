// Zip archives: the end record (zip64 included), the central directory, and
// extraction of stored and Deflate entries with a CRC-32 check.
#include "launcher/builder/zip.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "disc/bytes.h"
#include "disc/decomp/decomp.h"
#include "launcher/builder/crc32.h"
#include "platform/platform.h"

namespace builder {
namespace {

constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralSize = 46;
constexpr size_t kLocalSize = 30;
constexpr size_t kLongestTail = kEndSize + 65535;  // end record and the longest comment
constexpr uint32_t kMarker32 = 0xFFFFFFFF;
constexpr uint16_t kZip64ExtraId = 1;

// Deflate's densest code spends two bits on a 258-byte match, so a stream can
// never produce more than 1032 bytes per input byte (plus one last match that
// the decoder may read past the end of its input).
constexpr uint64_t kDeflateMaxRatio = 1032;
constexpr uint64_t kDeflateSlack = 1024;

// Unix modes in the high half of the external attributes.
constexpr uint16_t kMadeByUnix = 3;
constexpr uint32_t kModeTypeMask = 0170000;
constexpr uint32_t kModeRegular = 0100000;
constexpr uint32_t kModeAnyExecute = 0111;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool read_at(std::FILE* file, uint64_t offset, void* data, size_t length) {
  return platform::seek(file, offset) && std::fread(data, 1, length, file) == length;
}

// A byte buffer that grows as needed and is not cleared: every byte used is
// written first.
class Buffer {
 public:
  uint8_t* reserve(uint64_t size) {
    if (size > capacity_) {
      data_.reset(new uint8_t[size]);
      capacity_ = size;
    }
    return data_.get();
  }

 private:
  std::unique_ptr<uint8_t[]> data_;
  uint64_t capacity_ = 0;
};

// Central directory entries from the buffer; false when they run past it.
bool parse_central_directory(const uint8_t* cd, uint64_t cd_size, uint64_t count, std::vector<ZipEntry>& entries) {
  uint64_t pos = 0;
  for (uint64_t i = 0; i < count; ++i) {
    if (cd_size - pos < kCentralSize) return false;
    const uint8_t* header = cd + pos;
    if (gc::load_le32(header) != kCentralSignature) return false;
    const size_t name_length = gc::load_le16(header + 28);
    const size_t extra_length = gc::load_le16(header + 30);
    const size_t comment_length = gc::load_le16(header + 32);
    if (cd_size - pos - kCentralSize < name_length + extra_length + comment_length) return false;

    ZipEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(header + kCentralSize), name_length);
    std::replace(entry.name.begin(), entry.name.end(), '\\', '/');
    entry.made_by = gc::load_le16(header + 4);
    entry.method = gc::load_le16(header + 10);
    entry.crc32 = gc::load_le32(header + 16);
    const uint32_t compressed32 = gc::load_le32(header + 20);
    const uint32_t uncompressed32 = gc::load_le32(header + 24);
    entry.external_attributes = gc::load_le32(header + 38);
    const uint32_t offset32 = gc::load_le32(header + 42);
    entry.compressed_size = compressed32;
    entry.uncompressed_size = uncompressed32;
    entry.local_header_offset = offset32;

    const uint8_t* extra = header + kCentralSize + name_length;
    const uint8_t* extra_end = extra + extra_length;
    while (extra_end - extra >= 4) {
      const uint16_t id = gc::load_le16(extra);
      const size_t size = gc::load_le16(extra + 2);
      const uint8_t* data = extra + 4;
      const uint8_t* block_end = static_cast<size_t>(extra_end - data) < size ? extra_end : data + size;
      if (id == kZip64ExtraId) {
        // Only the fields whose 32-bit value is the marker are present.
        std::pair<uint32_t, uint64_t*> fields[] = {{uncompressed32, &entry.uncompressed_size},
                                                   {compressed32, &entry.compressed_size},
                                                   {offset32, &entry.local_header_offset}};
        for (auto& [value32, field] : fields) {
          if (value32 != kMarker32) continue;
          if (block_end - data < 8) break;
          *field = gc::load_le64(data);
          data += 8;
        }
      }
      if (static_cast<size_t>(extra_end - extra - 4) < size) break;
      extra += 4 + size;
    }
    entries.push_back(std::move(entry));
    pos += kCentralSize + name_length + extra_length + comment_length;
  }
  return true;
}

// The central directory of an open archive; `file_size` is learnt on the way.
bool read_directory(std::FILE* file, uint64_t& file_size, std::vector<ZipEntry>& entries, std::string& error) {
  if (!platform::seek_end(file) || !platform::tell(file, file_size)) {
    error = "cannot read zip";
    return false;
  }
  const size_t tail_length = static_cast<size_t>(std::min<uint64_t>(file_size, kLongestTail));
  std::vector<uint8_t> tail(tail_length);
  if (!read_at(file, file_size - tail_length, tail.data(), tail_length)) {
    error = "cannot read zip";
    return false;
  }
  // The end record nearest the end of the file; the comment length is not
  // checked.
  size_t end = std::string::npos;
  if (tail_length >= kEndSize) {
    for (size_t i = tail_length - kEndSize + 1; i-- > 0;) {
      if (gc::load_le32(tail.data() + i) == kEndSignature) {
        end = i;
        break;
      }
    }
  }
  if (end == std::string::npos) {
    error = "not a zip file";
    return false;
  }

  const uint8_t* record = tail.data() + end;
  uint64_t count = gc::load_le16(record + 10);
  uint64_t cd_size = gc::load_le32(record + 12);
  uint64_t cd_offset = gc::load_le32(record + 16);
  if (count == 0xFFFF || cd_size == kMarker32 || cd_offset == kMarker32) {
    if (end < kLocatorSize || gc::load_le32(record - kLocatorSize) != kZip64LocatorSignature) {
      error = "bad zip64 locator";
      return false;
    }
    uint8_t zip64[kZip64EndSize];
    if (!read_at(file, gc::load_le64(record - kLocatorSize + 8), zip64, sizeof zip64) ||
        gc::load_le32(zip64) != kZip64EndSignature) {
      error = "bad zip64 record";
      return false;
    }
    count = gc::load_le64(zip64 + 32);
    cd_size = gc::load_le64(zip64 + 40);
    cd_offset = gc::load_le64(zip64 + 48);
  }

  // Checked against the file before the buffer is made: a directory that
  // claims more than the file holds cannot be read.
  if (cd_offset > file_size || cd_size > file_size - cd_offset) {
    error = "cannot read central directory";
    return false;
  }
  std::vector<uint8_t> cd(static_cast<size_t>(cd_size));
  if (!read_at(file, cd_offset, cd.data(), cd.size())) {
    error = "cannot read central directory";
    return false;
  }
  entries.clear();
  if (!parse_central_directory(cd.data(), cd_size, count, entries)) {
    error = "corrupt central directory";
    return false;
  }
  return true;
}

bool is_unsafe_name(const std::string& name) {
  return name.find("..") != std::string::npos || name.front() == '/' || name.find(':') != std::string::npos;
}

// An entry that Unix made as a regular file with an execute bit set.
bool wants_executable(const ZipEntry& entry) {
  if ((entry.made_by >> 8) != kMadeByUnix) return false;
  const uint32_t mode = entry.external_attributes >> 16;
  const uint32_t type = mode & kModeTypeMask;
  return (type == kModeRegular || type == 0) && (mode & kModeAnyExecute) != 0;
}

// The bytes of one entry as they are written.
struct Contents {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
};

bool produce_contents(std::FILE* file, uint64_t file_size, const ZipEntry& entry, Buffer& packed, Buffer& plain,
                      Contents& out, std::string& error) {
  uint8_t local[kLocalSize];
  if (!read_at(file, entry.local_header_offset, local, sizeof local) || gc::load_le32(local) != kLocalSignature) {
    error = "corrupt entry " + entry.name;
    return false;
  }
  // The local header's own lengths, which may differ from the central ones.
  const uint64_t data_offset = entry.local_header_offset + kLocalSize + gc::load_le16(local + 26) +
                               gc::load_le16(local + 28);
  // Data that would run past the end of the file cannot be read: say so
  // before making a buffer of the claimed size.
  if (data_offset > file_size || entry.compressed_size > file_size - data_offset) {
    error = "cannot read " + entry.name;
    return false;
  }
  uint8_t* source = packed.reserve(entry.compressed_size);
  if (!read_at(file, data_offset, source, static_cast<size_t>(entry.compressed_size))) {
    error = "cannot read " + entry.name;
    return false;
  }

  if (entry.method == 8) {
    out.size = entry.uncompressed_size;
    if (out.size == 0) return true;
    // A size beyond what the data could possibly expand to ends like the
    // decoder would end, without first making a buffer of that size.
    const bool bound_fits = entry.compressed_size <= (UINT64_MAX - kDeflateSlack) / kDeflateMaxRatio;
    if (bound_fits && out.size > entry.compressed_size * kDeflateMaxRatio + kDeflateSlack) {
      error = "cannot decompress " + entry.name + ": deflate: stream shorter than expected";
      return false;
    }
    uint8_t* target = plain.reserve(out.size);
    std::string message;
    if (!gc::decomp::deflate_decode(source, static_cast<size_t>(entry.compressed_size), target,
                                    static_cast<size_t>(out.size), false, &message)) {
      error = "cannot decompress " + entry.name + ": " + message;
      return false;
    }
    out.data = target;
    return true;
  }
  if (entry.method == 0) {
    if (entry.compressed_size != entry.uncompressed_size) {
      error = "bad stored entry " + entry.name;
      return false;
    }
    out.data = source;
    out.size = entry.compressed_size;
    return true;
  }
  error = "unsupported compression method " + std::to_string(entry.method) + " in " + entry.name;
  return false;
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

// Creates or empties the file, never writing through a link, and writes it
// whole.
bool write_new_file(const std::string& path, const Contents& contents) {
  std::FILE* file = platform::open_file_no_follow(path);
  if (!file) return false;
  const size_t size = static_cast<size_t>(contents.size);
  const bool ok = size == 0 || std::fwrite(contents.data, 1, size, file) == size;
  return std::fclose(file) == 0 && ok;
}

}  // namespace

bool read_zip_directory(const std::string& archive_path, std::vector<ZipEntry>& entries, std::string& error) {
  File file(platform::open_file(archive_path, "rb"));
  if (!file) {
    error = "cannot open " + archive_path;
    return false;
  }
  uint64_t file_size = 0;
  return read_directory(file.get(), file_size, entries, error);
}

bool extract_zip(const std::string& archive_path, const std::string& dest_dir, const NameMapFn& name_map,
                 const ZipProgressFn& progress, std::string& error) {
  File file(platform::open_file(archive_path, "rb"));
  if (!file) {
    error = "cannot open " + archive_path;
    return false;
  }
  uint64_t file_size = 0;
  std::vector<ZipEntry> entries;
  if (!read_directory(file.get(), file_size, entries, error)) return false;

  // The whole plan is made, and every name checked, before anything is written.
  std::vector<std::pair<const ZipEntry*, std::string>> plan;
  uint64_t total = 0;
  for (const ZipEntry& entry : entries) {
    if (entry.name.empty() || entry.name.back() == '/') continue;  // folders appear as files need them
    std::string mapped = name_map ? name_map(entry.name) : entry.name;
    if (mapped.empty()) continue;
    if (is_unsafe_name(mapped)) {
      error = "unsafe path in zip: " + entry.name;
      return false;
    }
    total += entry.uncompressed_size;
    plan.emplace_back(&entry, std::move(mapped));
  }

  const std::filesystem::path dest = platform::path_from_utf8(dest_dir);
  std::unordered_set<std::string> made_folders;
  Buffer packed;
  Buffer plain;
  uint64_t written = 0;
  for (const auto& [entry, mapped] : plan) {
    Contents contents;
    if (!produce_contents(file.get(), file_size, *entry, packed, plain, contents, error)) return false;
    const uint32_t crc = contents.size == 0 ? 0 : crc32_update(0, contents.data, static_cast<size_t>(contents.size));
    if (crc != entry->crc32) {
      error = "CRC mismatch in " + entry->name;
      return false;
    }

    const std::string target = platform::path_to_utf8(dest / platform::path_from_utf8(mapped));
    if (!make_folders(dest, mapped, made_folders) || !write_new_file(target, contents) ||
        (wants_executable(*entry) && !platform::set_executable(target))) {
      error = "cannot write " + mapped;
      return false;
    }

    written += entry->uncompressed_size;
    if (progress && !progress(written, total)) {
      error = "cancelled";
      return false;
    }
  }
  return true;
}

}  // namespace builder
