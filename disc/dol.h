// The DOL executable format: up to 7 text and 11 data sections, a BSS range
// and an entry point.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gc {

constexpr uint32_t kRamStart = 0x80000000u;
constexpr uint32_t kRamEnd = 0x81800000u;  // 24 MiB of main RAM
// The console loads main.dol, the apploader and the file system table into
// main RAM, so none of them is larger on a real disc: a claim beyond this is
// a damaged or hostile image, not an allocation to make.
constexpr uint32_t kRamSize = kRamEnd - kRamStart;
constexpr uint32_t kDolHeaderSize = 0x100;

struct DolSection {
  bool is_text = false;
  uint32_t index = 0;
  uint32_t file_offset = 0;
  uint32_t address = 0;
  uint32_t size = 0;
};

struct DolImage {
  const DolSection* section_at(uint32_t address) const;
  bool read_u32(uint32_t address, uint32_t& value) const;
  void load_into(uint8_t* buffer, uint64_t buffer_size) const;

  std::vector<DolSection> sections;
  uint32_t bss_address = 0;
  uint32_t bss_size = 0;
  uint32_t entry = 0;
  std::vector<uint8_t> bytes;
};

// Size of a DOL judged from its 256-byte header.
uint32_t dol_total_size(const uint8_t* header);
// `dol` keeps a copy of the bytes; the second form takes them over instead.
bool parse_dol(const std::vector<uint8_t>& bytes, DolImage& dol, std::string& error);
bool parse_dol(std::vector<uint8_t>&& bytes, DolImage& dol, std::string& error);

}  // namespace gc
