// Builds plain GameCube disc images for tests, fuzz seeds, benchmarks and the
// container writers: boot header, bi2, apploader, main.dol, FST and file data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tl::test {

// One FST entry. `path` is "a/b/c.bin"; parent folders that are not listed
// are implied and created just before their first child.
struct FixtureFile {
  std::string path;
  std::vector<uint8_t> data;
  bool is_dir = false;
};

struct DiscRecipe {
  // Boot header (0x000-0x43F).
  std::string id = "GQXE7W";
  std::string title = "Gallant Gus: Far Quest";
  uint8_t disc_number = 0;
  uint8_t revision = 0;
  uint32_t magic = 0xC2339F3Du;
  uint32_t debug_monitor_offset = 0;     // 0x400
  uint32_t debug_load_address = 0;       // 0x404
  uint32_t fst_max_size = 0;             // 0x42C; 0 = the FST's size
  uint32_t user_position = 0;            // 0x430
  uint32_t user_length = 0;              // 0x434; 0 = image size - user_position

  // bi2 (0x440-0x243F); empty = a default block, otherwise padded/cut to 0x2000.
  std::vector<uint8_t> bi2;

  // Apploader at 0x2440: 32-byte header (date text, entry, code size, trailer
  // size) then code and trailer. Sizes come from the vectors.
  std::string apploader_date = "2004/02/05";
  uint32_t apploader_entry = 0x81200000u;
  std::vector<uint8_t> apploader_code = std::vector<uint8_t>(0x1A00, 0x60);
  std::vector<uint8_t> apploader_trailer = std::vector<uint8_t>(0x40, 0x4E);

  // main.dol bytes, placed after the apploader (32-byte aligned).
  std::vector<uint8_t> dol;

  std::vector<FixtureFile> files;  // FST order as given
  uint32_t file_gap = 0x800;       // unused bytes left before each file's data
  uint32_t file_align = 0x20;      // file data offsets are multiples of this

  // 0 = end of the last file rounded up to 32 KiB; otherwise exactly this size
  // (e.g. 1,459,978,240 for a full-size disc). A size below the data's end
  // cuts the image there (a truncated dump).
  uint64_t image_size = 0;

  // Fills every unused byte after the FST (gaps between files and the tail);
  // the small paddings inside the system area stay zero. Default: zeros.
  // Called with absolute image offsets, in increasing order, <= 1 MiB a call.
  std::function<void(uint64_t offset, uint8_t* data, size_t length)> fill_gap;
};

// Where build_disc puts everything (for tests that patch or cut an image).
struct DiscLayout {
  uint32_t apploader_size = 0;  // 32 + code + trailer
  uint32_t dol_offset = 0;
  uint32_t fst_offset = 0;
  uint32_t fst_size = 0;
  uint32_t name_table_offset = 0;  // inside the FST
  struct Entry {
    std::string path;  // as open_disc reports it
    bool is_dir = false;
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t fst_index = 0;
  };
  std::vector<Entry> entries;  // FST order, implied folders included
  uint64_t image_size = 0;
};

// Full-size GameCube disc.
constexpr uint64_t kFullDiscSize = 1459978240ull;

// The rich default: nested folders, an empty file, names with spaces and
// non-ASCII UTF-8 bytes, a file over 4 MiB, gaps, and a valid main.dol.
DiscRecipe standard_disc();

// A minimal valid disc: main.dol and two small files.
DiscRecipe small_disc();

DiscLayout layout_disc(const DiscRecipe& recipe);

// Whole image in memory (small images only).
std::vector<uint8_t> build_disc_bytes(const DiscRecipe& recipe);

// Streams the image to a file with bounded memory (works for full-size discs).
bool write_disc(const DiscRecipe& recipe, const std::string& utf8_path);

// Writes any bytes to a file (UTF-8 path).
bool write_bytes(const std::string& utf8_path, const std::vector<uint8_t>& bytes);

// Deterministic pseudo-random bytes for file contents.
std::vector<uint8_t> pattern_bytes(size_t size, uint32_t seed);

}  // namespace tl::test
