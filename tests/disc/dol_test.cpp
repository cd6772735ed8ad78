/*
 * Tests the DOL parser and its lookups. Headers are built either byte by byte with set_slot and
 * raw_dol or as whole programs with the support builder. Each test then checks the parsed
 * sections, their kind indices, the exact error texts, dol_total_size, section_at, read_u32 and
 * load_into against values worked out from those headers. Every test builds its own image, so no
 * state passes between tests.
 */
#include <gtest/gtest.h>

#include "disc/bytes.h"
#include "disc/dol.h"
#include "tests/support/dol_builder.h"

namespace {

using tl::test::be_words;
using tl::test::build_dol;
using tl::test::DolRecipe;

// Sets slot `slot` of a raw 256-byte+ DOL.
void set_slot(std::vector<uint8_t>& dol, int slot, uint32_t offset, uint32_t address, uint32_t size) {
  // The header holds three parallel tables of big-endian words, one word per slot: file offsets at
  // 0x00, load addresses at 0x48 and sizes at 0x90. 0x48 / 4 gives 18 slots, and the tests below
  // treat slots 0 to 6 as text and 7 to 17 as data.
  gc::store_be32(&dol[0x00 + 4 * slot], offset);
  gc::store_be32(&dol[0x48 + 4 * slot], address);
  gc::store_be32(&dol[0x90 + 4 * slot], size);
}

// The buffer is zero-filled, so every slot has size 0 and is absent. The entry point is the word
// at 0xE0, so `size` must be at least 0xE4.
std::vector<uint8_t> raw_dol(size_t size, uint32_t entry) {
  std::vector<uint8_t> dol(size, 0);
  gc::store_be32(&dol[0xE0], entry);
  return dol;
}

TEST(ParseDol, StandardProgramKeepsSlotOrderAndKindIndices) {
  DolRecipe recipe;
  // Text and data are interleaved here, yet the expected list below puts both text sections first,
  // each kind numbered from 0.
  recipe.sections = {{true, 0x80003100u, be_words({0x38600001u, 0x4E800020u})},
                   {false, 0x80010000u, std::vector<uint8_t>(64, 0x11)},
                   {true, 0x80004000u, std::vector<uint8_t>(40, 0x22)},
                   {false, 0x80020000u, std::vector<uint8_t>(12, 0x33)}};
  recipe.bss_address = 0x80030000u;
  recipe.bss_size = 0x100u;
  recipe.entry = 0x80004004u;
  const std::vector<uint8_t> bytes = build_dol(recipe);

  gc::DolImage dol;
  // The nine dummy sections show that parse_dol replaces the vector rather than appending to it.
  dol.sections.resize(9);  // stale contents are discarded
  std::string error;
  ASSERT_TRUE(gc::parse_dol(bytes, dol, error)) << error;
  ASSERT_EQ(dol.sections.size(), 4u);
  const struct {
    bool is_text;
    uint32_t index, address, size;
  } expected[] = {{true, 0, 0x80003100u, 8}, {true, 1, 0x80004000u, 40}, {false, 0, 0x80010000u, 64},
                  {false, 1, 0x80020000u, 12}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(dol.sections[i].is_text, expected[i].is_text) << i;
    EXPECT_EQ(dol.sections[i].index, expected[i].index) << i;
    EXPECT_EQ(dol.sections[i].address, expected[i].address) << i;
    EXPECT_EQ(dol.sections[i].size, expected[i].size) << i;
    EXPECT_EQ(dol.sections[i].file_offset % 32, 0u) << i;
  }
  EXPECT_EQ(dol.bss_address, 0x80030000u);
  EXPECT_EQ(dol.bss_size, 0x100u);
  EXPECT_EQ(dol.entry, 0x80004004u);
  EXPECT_EQ(dol.bytes, bytes);
  EXPECT_EQ(gc::dol_total_size(bytes.data()), bytes.size());

  uint32_t word = 0;
  ASSERT_TRUE(dol.read_u32(0x80003100u, word));
  EXPECT_EQ(word, 0x38600001u);
  ASSERT_TRUE(dol.read_u32(0x80003104u, word));
  EXPECT_EQ(word, 0x4E800020u);

  // A second parse into the same, already filled image must also succeed.
  EXPECT_TRUE(gc::parse_dol(tl::test::standard_dol(), dol, error)) << error;
}

TEST(ParseDol, ErrorsNameTheSlot) {
  // Messages must match exactly. The number in them is the header slot, not the index within the
  // section's kind, as the slot 8 and slot 17 cases show.
  const struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;
  } cases[] = {
      {"empty", {}, "DOL is smaller than its header"},
      {"255 bytes", std::vector<uint8_t>(255, 0), "DOL is smaller than its header"},
      {"header only", raw_dol(256, 0x80000000u), "DOL entry point is not inside a section"},
      {"text past file",
       [] { auto d = raw_dol(0x200, 0x80000000u); set_slot(d, 2, 0x100, 0x80000000u, 0x101); return d; }(),
       "DOL section 2 runs past end of file"},
      {"data slot number",
       [] { auto d = raw_dol(0x200, 0x80000000u); set_slot(d, 8, 0x100, 0x80000000u, 0x200); return d; }(),
       "DOL section 8 runs past end of file"},
      {"offset wraps 32 bits",
       [] { auto d = raw_dol(0x200, 0x80000000u); set_slot(d, 0, 0xFFFFFFF0u, 0x80000000u, 0x20); return d; }(),
       "DOL section 0 runs past end of file"},
      {"below RAM reaching into it",
       [] { auto d = raw_dol(0x200, 0x80000000u); set_slot(d, 17, 0x100, 0x7FFFFFE0u, 0x40); return d; }(),
       "DOL section 17 is outside GameCube RAM"},
      {"one byte past RAM end",
       [] { auto d = raw_dol(0x200, 0x81000000u); set_slot(d, 0, 0x100, 0x817FFF01u, 0x100); return d; }(),
       "DOL section 0 is outside GameCube RAM"},
      {"address wraps 32 bits",
       [] { auto d = raw_dol(0x200, 0x80000000u); set_slot(d, 0, 0x100, 0xFFFFFF80u, 0x100); return d; }(),
       "DOL section 0 is outside GameCube RAM"},
      {"entry at section end",
       [] { auto d = raw_dol(0x200, 0x80000100u); set_slot(d, 0, 0x100, 0x80000000u, 0x100); return d; }(),
       "DOL entry point is not inside a section"},
      {"entry in bss only",
       [] {
         // Section 0 covers 0x80000000 up to 0x80000100. The words at 0xD8 and 0xDC put BSS at
         // 0x80100000 up to 0x80101000, so the entry lies only in BSS, which does not count.
         auto d = raw_dol(0x200, 0x80100000u);
         set_slot(d, 0, 0x100, 0x80000000u, 0x100);
         gc::store_be32(&d[0xD8], 0x80100000u);
         gc::store_be32(&d[0xDC], 0x1000u);
         return d;
       }(),
       "DOL entry point is not inside a section"},
  };
  // 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits and 0xFFFFFF80 + 0x100 wraps to 0x80, yet both
  // cases are refused. RAM ends at 0x81800000, so 0x817FFF01 + 0x100 overshoots it by one byte.
  for (const Case& c : cases) {
    gc::DolImage dol;
    std::string error;
    EXPECT_FALSE(gc::parse_dol(c.bytes, dol, error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

TEST(ParseDol, AcceptsSectionEndingAtRamEndAndEntryInDataSection) {
  // Slot 7 spans 0x817FFF00 up to 0x81800000, ending exactly at RAM's end, and the entry
  // 0x817FFFFF is its last byte, inside a data section.
  auto d = raw_dol(0x300, 0x817FFFFFu);
  set_slot(d, 0, 0x100, 0x80000000u, 0x100);
  set_slot(d, 3, 0x0, 0x80100000u, 0);  // absent: offset and address ignored
  set_slot(d, 7, 0x200, 0x817FFF00u, 0x100);
  gc::DolImage dol;
  std::string error;
  ASSERT_TRUE(gc::parse_dol(d, dol, error)) << error;
  // Only slots 0 and 7 have a size. Slot 7 is the first data slot, hence data index 0.
  ASSERT_EQ(dol.sections.size(), 2u);
  EXPECT_FALSE(dol.sections[1].is_text);
  EXPECT_EQ(dol.sections[1].index, 0u);
}

TEST(DolTotalSize, LargestSectionEndIgnoringEmptySlots) {
  auto d = raw_dol(256, 0);
  EXPECT_EQ(gc::dol_total_size(d.data()), 256u);
  set_slot(d, 5, 0x10, 0x80000000u, 0x20);  // ends inside the header
  EXPECT_EQ(gc::dol_total_size(d.data()), 256u);
  // Slot 9 ends at 0x4000 + 0x100 = 0x4100, past slot 1's end at 0x1080, so the largest end wins
  // whatever the slot order.
  set_slot(d, 9, 0x4000, 0x80000000u, 0x100);
  set_slot(d, 1, 0x1000, 0x80000000u, 0x80);
  set_slot(d, 16, 0x90000000u, 0x80000000u, 0);  // size 0: ignored
  EXPECT_EQ(gc::dol_total_size(d.data()), 0x4100u);
  // An end beyond 4 GiB must not wrap to something small.
  set_slot(d, 2, 0xFFFFFF00u, 0x80000000u, 0x200);
  // 0xFFFFFF00 + 0x200 is 0x100000100, which saturates at 0xFFFFFFFF instead of wrapping to 0x100.
  EXPECT_EQ(gc::dol_total_size(d.data()), 0xFFFFFFFFu);
}

// The sections are text at 0x80000100 to 0x80000108, data at 0x80000108 to 0x8000010C, and 16
// bytes of data over 0x80000100 to 0x80000110. Success is only expected here, so callers check the
// section count.
gc::DolImage two_adjacent_sections() {
  DolRecipe recipe;
  recipe.sections = {{true, 0x80000100u, be_words({0x11111111u, 0x22222222u})},
                   {false, 0x80000108u, be_words({0x33333333u})},
                   {false, 0x80000100u, be_words({0x44444444u, 0x55555555u, 0x66666666u, 0x77777777u})}};  // overlaps both
  recipe.entry = 0x80000100u;
  gc::DolImage dol;
  std::string error;
  EXPECT_TRUE(gc::parse_dol(build_dol(recipe), dol, error)) << error;
  return dol;
}

// section_at returns the first section in list order that holds the address, with the end
// excluded, so the third section is found only past 0x8000010B.
TEST(DolLookups, FirstSectionWinsAndWordsStayInsideIt) {
  const gc::DolImage dol = two_adjacent_sections();
  ASSERT_EQ(dol.sections.size(), 3u);
  EXPECT_EQ(dol.section_at(0x80000100u), &dol.sections[0]);
  EXPECT_EQ(dol.section_at(0x80000107u), &dol.sections[0]);
  EXPECT_EQ(dol.section_at(0x80000108u), &dol.sections[1]);
  EXPECT_EQ(dol.section_at(0x8000010Cu), &dol.sections[2]);  // only the third covers it
  EXPECT_EQ(dol.section_at(0x8000010Fu), &dol.sections[2]);
  EXPECT_EQ(dol.section_at(0x80000110u), nullptr);
  EXPECT_EQ(dol.section_at(0x800000FFu), nullptr);

  const struct {
    uint32_t address;
    bool ok;
    uint32_t value;
  } reads[] = {
      {0x80000100u, true, 0x11111111u}, {0x80000104u, true, 0x22222222u},
      {0x80000105u, false, 0},  // last three bytes: the next section is not consulted
      {0x80000107u, false, 0},  {0x80000108u, true, 0x33333333u},
      {0x8000010Cu, true, 0x77777777u}, {0x8000010Du, false, 0}, {0x7FFFFFFEu, false, 0},
      {0xFFFFFFFEu, false, 0},
  };
  for (const auto& r : reads) {
    uint32_t value = 0xDEADBEEFu;
    // A word is read only when all four of its bytes lie in one section. 0x80000105 is in section
    // 0, but its word would end at 0x80000109; 0x8000010D would run past 0x80000110.
    EXPECT_EQ(dol.read_u32(r.address, value), r.ok) << std::hex << r.address;
    if (r.ok) {
      EXPECT_EQ(value, r.value) << std::hex << r.address;
    }
  }
}

TEST(DolLookups, LoadIntoPlacesSectionsAndSkipsOnesBeyondTheBuffer) {
  DolRecipe recipe;
  recipe.sections = {{true, 0x80000100u, be_words({0xAABBCCDDu})},
                   {false, 0x80001000u, be_words({0x01020304u, 0x05060708u})},
                   {false, 0x80001FFEu, be_words({0x99999999u})}};  // runs 2 bytes past a 0x2000 buffer
  recipe.entry = 0x80000100u;
  recipe.bss_address = 0x80000200u;
  recipe.bss_size = 0x10u;
  gc::DolImage dol;
  std::string error;
  ASSERT_TRUE(gc::parse_dol(build_dol(recipe), dol, error)) << error;

  // Buffer offsets are addresses minus 0x80000000, as the checks at 0x100 and 0x1000 show. 0xEE
  // marks bytes left untouched.
  std::vector<uint8_t> ram(0x2000, 0xEE);
  dol.load_into(ram.data(), ram.size());
  EXPECT_EQ(gc::load_be32(&ram[0x100]), 0xAABBCCDDu);
  EXPECT_EQ(gc::load_be32(&ram[0x1000]), 0x01020304u);
  EXPECT_EQ(gc::load_be32(&ram[0x1004]), 0x05060708u);
  // 0x1FFE + 4 passes 0x2000, so that section is left out whole rather than written in part.
  EXPECT_EQ(ram[0x1FFE], 0xEE);  // skipped section
  EXPECT_EQ(ram[0x200], 0xEE);   // BSS untouched
  EXPECT_EQ(ram[0xFF], 0xEE);
}

}  // namespace
