// An opened GameCube disc: its reader, decoded boot header and flattened file
// system table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "disc/blob.h"

namespace gc {

struct DiscHeader {
  std::string id;  // game code + maker code, six raw bytes
  uint8_t disc_number = 0;
  uint8_t revision = 0;
  uint32_t magic = 0;
  std::string title;
  uint32_t dol_offset = 0;
  uint32_t fst_offset = 0;
  uint32_t fst_size = 0;
};

struct FileEntry {
  std::string path;  // "dir/sub/name", no leading separator
  bool is_dir = false;
  uint32_t offset = 0;
  uint32_t size = 0;
};

class DiscImage {
 public:
  bool read(uint64_t offset, void* buffer, uint64_t length);
  std::vector<uint8_t> read_bytes(uint64_t offset, uint64_t length);
  const FileEntry* find_file(const std::string& path) const;

  std::vector<uint8_t> read_dol_bytes();
  std::vector<uint8_t> read_apploader_bytes();
  // SHA-1 of the whole image as hex; empty when a read failed or progress cancelled.
  std::string hash_image(const ProgressFn& progress);

  std::unique_ptr<BlobReader> reader;
  uint64_t image_size = 0;
  DiscHeader header;
  std::vector<FileEntry> files;
};

std::unique_ptr<DiscImage> open_disc(const std::string& path, std::string& error);

}  // namespace gc
