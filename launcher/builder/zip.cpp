// Zip archives: the end record (zip64 included) and the central directory.
#include "launcher/builder/zip.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "disc/bytes.h"
#include "launcher/builder/zip_internal.h"
#include "platform/platform.h"

namespace builder {
namespace {

using zip_detail::File;

// The four record signatures, each read as a little-endian 32-bit value from the record's first
// bytes.
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr size_t kEndSize = 22;
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kCentralSize = 46;
// 22 + 65535 = 65557 bytes: the end record sits somewhere in the last 65557 bytes of any archive,
// because its comment length is a 16-bit field.
constexpr size_t kLongestTail = kEndSize + 65535;  // end record and the longest comment
// A 32-bit size or offset equal to this marker means the real value is in a zip64 field.
constexpr uint32_t kMarker32 = 0xFFFFFFFF;
constexpr uint16_t kZip64ExtraId = 1;

// Central directory entries from the buffer; false when they run past it.
bool parse_central_directory(const uint8_t* cd, uint64_t cd_size, uint64_t count, std::vector<ZipEntry>& entries) {
  uint64_t pos = 0;
  for (uint64_t i = 0; i < count; ++i) {
    // pos never exceeds cd_size here, because the check below keeps every advance inside the
    // buffer, so this subtraction cannot wrap.
    if (cd_size - pos < kCentralSize) return false;
    const uint8_t* header = cd + pos;
    if (gc::load_le32(header) != kCentralSignature) return false;
    const size_t name_length = gc::load_le16(header + 28);
    const size_t extra_length = gc::load_le16(header + 30);
    const size_t comment_length = gc::load_le16(header + 32);
    // The three lengths are 16-bit each, so their sum stays below 196608 and cannot overflow.
    if (cd_size - pos - kCentralSize < name_length + extra_length + comment_length) return false;

    ZipEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(header + kCentralSize), name_length);
    // Names are normalised so that later lookups by name only have to deal with '/'.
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
      // A block that claims more bytes than the extra field holds is cut off at the field's end.
      const uint8_t* block_end = static_cast<size_t>(extra_end - data) < size ? extra_end : data + size;
      if (id == kZip64ExtraId) {
        // Only the fields whose 32-bit value is the marker are present.
        std::pair<uint32_t, uint64_t*> fields[] = {{uncompressed32, &entry.uncompressed_size},
                                                   {compressed32, &entry.compressed_size},
                                                   {offset32, &entry.local_header_offset}};
        // For example, if only compressed32 and offset32 are markers, the first 8 bytes fill
        // compressed_size and the next 8 fill local_header_offset.
        for (auto& [value32, field] : fields) {
          if (value32 != kMarker32) continue;
          if (block_end - data < 8) break;
          *field = gc::load_le64(data);
          data += 8;
        }
      }
      // Once a block runs past the extra field, no further blocks are read.
      if (static_cast<size_t>(extra_end - extra - 4) < size) break;
      extra += 4 + size;
    }
    entries.push_back(std::move(entry));
    // The next header starts right after this entry's comment.
    pos += kCentralSize + name_length + extra_length + comment_length;
  }
  return true;
}

}  // namespace

namespace zip_detail {

// Seeks to the offset, then requires exactly `length` bytes; a short read counts as failure.
bool read_at(std::FILE* file, uint64_t offset, void* data, size_t length) {
  return platform::seek(file, offset) && std::fread(data, 1, length, file) == length;
}

// Finds the end record in the file's tail, switches to the zip64 record when a field holds the
// marker, then reads and parses the central directory. file_size is returned so callers can bound
// offsets.
bool read_directory(std::FILE* file, uint64_t& file_size, std::vector<ZipEntry>& entries, std::string& error) {
  if (!platform::seek_end(file) || !platform::tell(file, file_size)) {
    error = "cannot read zip";
    return false;
  }
  // A 1000-byte file is read whole; a larger one is read only in its last 65557 bytes.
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
    // Scans backwards from the last position where a full 22-byte record fits, down to offset 0.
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
  // 0xFFFF in the 16-bit count, or the marker in the size or offset, means the real values are in
  // the zip64 end record.
  if (count == 0xFFFF || cd_size == kMarker32 || cd_offset == kMarker32) {
    // The 20-byte locator lies directly before the end record; its offset 8 holds the file
    // position of the zip64 end record.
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
    // The zip64 end record holds the total entry count at offset 32, the directory size at 40 and
    // the directory offset at 48.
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
  // The vector is cleared only once the directory bytes are in hand; a parse that fails part way
  // leaves the entries read so far.
  entries.clear();
  if (!parse_central_directory(cd.data(), cd_size, count, entries)) {
    error = "corrupt central directory";
    return false;
  }
  return true;
}

}  // namespace zip_detail

bool read_zip_directory(const std::string& archive_path, std::vector<ZipEntry>& entries, std::string& error) {
  File file(platform::open_file(archive_path, "rb"));
  if (!file) {
    error = "cannot open " + archive_path;
    return false;
  }
  uint64_t file_size = 0;
  return zip_detail::read_directory(file.get(), file_size, entries, error);
}

}  // namespace builder
