// DOL executables: size from the header, parsing and address lookups. Kept
// apart from the rest of the disc library so that a game that only loads its
// main.dol links nothing else.
#include "disc/dol.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "disc/bytes.h"

namespace gc {
namespace {

// The header holds three arrays of 18 big-endian words (file offsets, addresses, sizes); the first
// 7 slots are text, the rest data.
constexpr int kSlotCount = 18;
constexpr int kTextSlots = 7;

struct Slot {
  uint32_t file_offset, address, size;
};

// Slot i takes entry i of each of the three arrays, which lie 0x48 bytes apart.
Slot slot_at(const uint8_t* header, int i) {
  return {load_be32(header + 0x00 + 4 * i), load_be32(header + 0x48 + 4 * i), load_be32(header + 0x90 + 4 * i)};
}

// The end is computed in 64 bits so that a section reaching the top of the address space does not
// wrap.
bool contains(const DolSection& section, uint32_t address) {
  return address >= section.address && uint64_t{address} < uint64_t{section.address} + section.size;
}

}  // namespace

// The file size the header implies: the largest end of any non-empty slot, and at least the header
// size.
uint32_t dol_total_size(const uint8_t* header) {
  uint64_t total = kDolHeaderSize;
  for (int i = 0; i < kSlotCount; ++i) {
    const Slot slot = slot_at(header, i);
    if (slot.size != 0) total = std::max(total, uint64_t{slot.file_offset} + slot.size);
  }
  // A section end past 4 GiB cannot be stored; saturate rather than wrap to a
  // small size that would hide the section.
  return static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
}

// Copies the bytes and parses the copy.
bool parse_dol(const std::vector<uint8_t>& bytes, DolImage& dol, std::string& error) {
  return parse_dol(std::vector<uint8_t>(bytes), dol, error);
}

bool parse_dol(std::vector<uint8_t>&& bytes, DolImage& dol, std::string& error) {
  // Starts from an empty image on every call.
  dol = DolImage();
  if (bytes.size() < kDolHeaderSize) {
    error = "DOL is smaller than its header";
    return false;
  }
  const uint8_t* header = bytes.data();
  for (int i = 0; i < kSlotCount; ++i) {
    const Slot slot = slot_at(header, i);
    // Empty slots are skipped, so a section's position in the vector need not match its slot.
    if (slot.size == 0) continue;
    if (bytes.size() < uint64_t{slot.file_offset} + slot.size) {
      error = "DOL section " + std::to_string(i) + " runs past end of file";
      return false;
    }
    if (slot.address < kRamStart || uint64_t{slot.address} + slot.size > kRamEnd) {
      error = "DOL section " + std::to_string(i) + " is outside GameCube RAM";
      return false;
    }
    DolSection section;
    // index counts within its kind: e.g. slot 8 becomes data section 1.
    section.is_text = i < kTextSlots;
    section.index = static_cast<uint32_t>(section.is_text ? i : i - kTextSlots);
    section.file_offset = slot.file_offset;
    section.address = slot.address;
    section.size = slot.size;
    dol.sections.push_back(section);
  }
  dol.bss_address = load_be32(header + 0xD8);
  dol.bss_size = load_be32(header + 0xDC);
  dol.entry = load_be32(header + 0xE0);
  dol.bytes = std::move(bytes);
  // The entry point must lie in some section; the bss fields are stored without checks.
  if (!dol.section_at(dol.entry)) {
    error = "DOL entry point is not inside a section";
    return false;
  }
  return true;
}

const DolSection* DolImage::section_at(uint32_t address) const {
  for (const DolSection& section : sections) {
    if (contains(section, address)) return &section;
  }
  return nullptr;
}

bool DolImage::read_u32(uint32_t address, uint32_t& value) const {
  const DolSection* section = section_at(address);
  // All four bytes must lie in the single section found for the address; a word that straddles two
  // sections is refused.
  if (!section || uint64_t{address} + 4 > uint64_t{section->address} + section->size) return false;
  const uint64_t at = uint64_t{section->file_offset} + (address - section->address);
  if (at + 4 > bytes.size()) return false;  // only for a hand-made image
  value = load_be32(bytes.data() + at);
  return true;
}

void DolImage::load_into(uint8_t* buffer, uint64_t buffer_size) const {
  for (const DolSection& section : sections) {
    // The masked address is the offset into buffer. A section that would not fit, or whose bytes
    // are missing, is skipped without any report.
    const uint64_t target = section.address & 0x1FFFFFFu;
    if (target + section.size > buffer_size) continue;
    if (uint64_t{section.file_offset} + section.size > bytes.size()) continue;  // only for a hand-made image
    std::memcpy(buffer + target, bytes.data() + section.file_offset, section.size);
  }
}

}  // namespace gc
