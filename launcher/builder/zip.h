// Zip archives (zip64 included): the central directory, and extraction of
// stored and Deflate entries with a CRC-32 check into a folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace builder {

struct ZipEntry {
  std::string name;  // backslashes turned into forward slashes
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint64_t local_header_offset = 0;
  uint16_t method = 0;
  uint32_t crc32 = 0;
  // Central header offset 4: the high byte names the system that made the
  // entry (3 = Unix).
  uint16_t made_by = 0;
  // Central header offset 38; on Unix the file mode sits in the high 16 bits.
  uint32_t external_attributes = 0;
};

// Entry name → output name; "" skips the entry.
using NameMapFn = std::function<std::string(const std::string& name)>;
// (bytes written so far, total bytes to write); false cancels.
using ZipProgressFn = std::function<bool(uint64_t done, uint64_t total)>;

// How much an archive may unpack to: `ratio` times its own size, and never
// more than `max_bytes`.
struct ZipLimits {
  uint64_t ratio = 64;
  uint64_t max_bytes = uint64_t{16} << 30;
};

bool read_zip_directory(const std::string& archive_path, std::vector<ZipEntry>& entries, std::string& error);
// Everything is checked before anything is written: names that are unsafe
// after mapping (".." anywhere, a leading slash, a colon) refuse the whole
// archive ("unsafe path in zip: NAME"); so do entries whose headers or data
// share bytes with another's ("cannot read NAME") and a total beyond the
// limits ("the archive would unpack to N bytes, more than the M allowed for
// its size"). Entries are streamed: memory stays bounded whatever sizes the
// archive claims. Entries made on Unix whose mode is a regular file (or
// carries no type) with any execute bit are made executable where the system
// has such a bit; no other attribute is applied. A link entry whose target is
// another file of the archive is unpacked as a copy of that file (after the
// files); any other link is written as a plain file holding its target text:
// no link is ever created. Nothing below `dest_dir` is written through a link
// (or, on Windows, another reparse point) or into a file with further hard
// links, whatever the folder already holds: such a target fails like one
// that cannot be written ("cannot write NAME", with " (disk full)" when so).
// A file that fails half-way is removed. The progress callback is called
// after each file, and every 16 MiB within a larger one.
bool extract_zip(const std::string& archive_path, const std::string& dest_dir, const NameMapFn& name_map,
                 const ZipProgressFn& progress, std::string& error);
bool extract_zip(const std::string& archive_path, const std::string& dest_dir, const NameMapFn& name_map,
                 const ZipProgressFn& progress, const ZipLimits& limits, std::string& error);

}  // namespace builder
