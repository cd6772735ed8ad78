// Builds DOL executables for tests, fuzz seeds and demo discs.
#pragma once

#include <cstdint>
#include <vector>

namespace tl::test {

struct DolRecipeSection {
  bool is_text = true;
  uint32_t address = 0;
  std::vector<uint8_t> data;
};

struct DolRecipe {
  // Text sections take slots 0-6 and data sections slots 7-17, each kind in
  // the order given here. Contents follow the 256-byte header in this order.
  std::vector<DolRecipeSection> sections;
  uint32_t bss_address = 0;
  uint32_t bss_size = 0;
  uint32_t entry = 0;
};

// 256-byte header followed by every section's bytes, each section starting at
// a 32-byte aligned file offset. More than 7 text or 11 data sections are
// dropped (the format has no slot for them).
std::vector<uint8_t> build_dol(const DolRecipe& recipe);

// A small valid program: one text section at 0x80003100 holding a few
// instructions (entry at its start), one data section and a BSS range.
DolRecipe standard_dol_recipe();
std::vector<uint8_t> standard_dol();

// Big-endian PowerPC words as bytes (for building text sections).
std::vector<uint8_t> be_words(const std::vector<uint32_t>& words);

}  // namespace tl::test
