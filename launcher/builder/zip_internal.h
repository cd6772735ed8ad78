// Inside the zip reader: what the directory reader (zip.cpp), the entry
// data stream (zip_entry_data.cpp) and the extraction (zip_extract.cpp)
// share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "launcher/builder/zip.h"

namespace builder::zip_detail {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr size_t kLocalSize = 30;

// Unix file modes, kept in the high half of the external attributes of an
// entry made on Unix.
constexpr uint16_t kMadeByUnix = 3;
constexpr uint32_t kModeTypeMask = 0170000;
constexpr uint32_t kModeRegular = 0100000;
constexpr uint32_t kModeLink = 0120000;
constexpr uint32_t kModeAnyExecute = 0111;

// The Unix mode of an entry made on Unix; nothing for any other.
inline std::optional<uint32_t> unix_mode(const ZipEntry& entry) {
  if ((entry.made_by >> 8) != kMadeByUnix) return std::nullopt;
  return entry.external_attributes >> 16;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool read_at(std::FILE* file, uint64_t offset, void* data, size_t length);

// The central directory of an open archive; `file_size` is learnt on the way.
bool read_directory(std::FILE* file, uint64_t& file_size, std::vector<ZipEntry>& entries, std::string& error);

// Takes a piece of an entry's output; false stops the entry (the taker has
// said why in the error text).
using ChunkFn = std::function<bool(const uint8_t* data, size_t size)>;

// Reads the entry's data at `data_offset` (stored or Deflate) and hands
// exactly its uncompressed size to `take` in pieces of at most 1 MiB,
// holding no more than that whatever the sizes claim; then checks the CRC.
// Errors: "cannot read NAME", "bad stored entry NAME", "cannot decompress
// NAME: ...", "unsupported compression method N in NAME", "CRC mismatch in
// NAME", or the taker's own.
bool stream_entry_data(std::FILE* file, const ZipEntry& entry, uint64_t data_offset, const ChunkFn& take,
                       std::string& error);

}  // namespace builder::zip_detail
