// Arbitrary bytes as a DOL: parse, then exercise every lookup.
#include <cstdint>
#include <string>
#include <vector>

#include "disc/dol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  if (size >= gc::kDolHeaderSize) {
    // For any input at least a header long, the computed total may not be smaller than the header.
    const uint32_t total = gc::dol_total_size(data);
    if (total < gc::kDolHeaderSize) __builtin_trap();
  }
  gc::DolImage dol;
  std::string error;
  if (!gc::parse_dol(bytes, dol, error)) {
    if (error.empty()) __builtin_trap();
    return 0;
  }
  if (!dol.section_at(dol.entry)) __builtin_trap();
  for (const gc::DolSection& section : dol.sections) {
    uint32_t word = 0;
    // Each section's first word, last whole word and a word that straddles its end, plus the entry
    // and bss addresses, are read; the results are ignored, since only crashes matter.
    for (uint32_t address : {section.address, section.address + section.size - 4, section.address + section.size - 1,
                             dol.entry, dol.bss_address}) {
      dol.read_u32(address, word);
    }
  }
  std::vector<uint8_t> ram(0x20000);
  // A 128 KiB buffer, which sections placed anywhere in guest memory mostly overrun.
  dol.load_into(ram.data(), ram.size());
  return 0;
}
