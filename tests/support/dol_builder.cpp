/*
 * Builds DOL executables for tests. Each has a 0x100-byte header of section offset, address and
 * size tables plus bss and entry words, followed by the section bytes at 32-byte aligned file
 * offsets. build_dol gives text sections slots 0–6 and data sections slots 7–17, in recipe order.
 * standard_dol_recipe provides one small code section and one data section, and standard_dol
 * builds it.
 */
#include "tests/support/dol_builder.h"

#include "disc/bytes.h"

namespace tl::test {

// Packs each word big-endian, four bytes per word.
std::vector<uint8_t> be_words(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) gc::store_be32(&bytes[i * 4], words[i]);
  return bytes;
}

std::vector<uint8_t> build_dol(const DolRecipe& recipe) {
  std::vector<uint8_t> out(0x100, 0);
  int next_text = 0;
  int next_data = 7;
  for (const DolRecipeSection& section : recipe.sections) {
    int& next = section.is_text ? next_text : next_data;
    // Once a kind's slots are full, further sections of that kind are skipped.
    if (next >= (section.is_text ? 7 : 18)) continue;
    const int slot = next++;
    // The first section lands at 0x100; in the standard recipe the 0x20-byte text ends at 0x120,
    // so the data goes at 0x120.
    const size_t offset = (out.size() + 31) & ~size_t{31};
    out.resize(offset + section.data.size(), 0);
    std::copy(section.data.begin(), section.data.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
    // The offset, address and size tables start at 0x00, 0x48 and 0x90: 18 slots of 4 bytes each.
    gc::store_be32(&out[0x00 + 4 * slot], static_cast<uint32_t>(offset));
    gc::store_be32(&out[0x48 + 4 * slot], section.address);
    gc::store_be32(&out[0x90 + 4 * slot], static_cast<uint32_t>(section.data.size()));
  }
  gc::store_be32(&out[0xD8], recipe.bss_address);
  gc::store_be32(&out[0xDC], recipe.bss_size);
  gc::store_be32(&out[0xE0], recipe.entry);
  return out;
}

DolRecipe standard_dol_recipe() {
  DolRecipe recipe;
  // entry: li r3,0; addi r3,r3,1; cmpwi r3,4; blt -8; blr
  recipe.sections.push_back({true, 0x80003100u,
                           be_words({0x38600000u, 0x38630001u, 0x2C030004u, 0x4180FFF8u, 0x4E800020u,
                                     0x60000000u, 0x60000000u, 0x60000000u})});
  // The three trailing words pad the text section to 32 bytes.
  std::vector<uint8_t> data(0x80);
  // Deterministic bytes i*7+1, so tests can check the loaded data.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
  recipe.sections.push_back({false, 0x80004000u, data});
  recipe.bss_address = 0x80005000u;
  recipe.bss_size = 0x1000u;
  // The entry is the text section's load address, so execution starts at its first instruction.
  recipe.entry = 0x80003100u;
  return recipe;
}

std::vector<uint8_t> standard_dol() { return build_dol(standard_dol_recipe()); }

}  // namespace tl::test
