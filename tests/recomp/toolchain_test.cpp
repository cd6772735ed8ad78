// The PowerPC fixture helpers: assembly and C programs become DOL layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "tests/recomp/recomp_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using tl::test::ppc::Layout;

// With one data word at 0x80100000, BSS follows it at 0x80100004. BSS carries no bytes, so the
// recipe holds only two sections, and the entry is _start.
TEST(PpcToolchain, AssemblesTextAndDataAtTheirAddresses) {
  Layout layout;
  layout.text_address = 0x80004000;
  layout.data_address = 0x80100000;
  tl::test::DolRecipe recipe;
  std::string error;
  ASSERT_TRUE(tl::test::ppc::assemble_program(
      ".globl _start\n_start: bl f\nf: blr\n.data\n.long f\n.bss\n.space 64\n", layout, recipe, error))
      << error;
  ASSERT_EQ(recipe.sections.size(), 2u);
  EXPECT_TRUE(recipe.sections[0].is_text);
  EXPECT_EQ(recipe.sections[0].address, 0x80004000u);
  // The text is bl f at 0x80004000 to f at 0x80004004, followed by blr.
  EXPECT_EQ(tl::test::be_words({0x48000005, 0x4E800020}), recipe.sections[0].data);
  EXPECT_FALSE(recipe.sections[1].is_text);
  EXPECT_EQ(recipe.sections[1].address, 0x80100000u);
  // The data word holds f's address.
  EXPECT_EQ(tl::test::be_words({0x80004004}), recipe.sections[1].data);
  EXPECT_EQ(recipe.bss_address, 0x80100004u);
  EXPECT_EQ(recipe.bss_size, 64u);
  EXPECT_EQ(recipe.entry, 0x80004000u);
}

TEST(PpcToolchain, ReportsAssemblerErrors) {
  std::vector<uint32_t> words;
  std::string error;
  // The error message must name the unknown mnemonic.
  EXPECT_FALSE(tl::test::ppc::assemble_words("bogus_instruction r3\n", 0x80003100, words, error));
  EXPECT_NE(error.find("bogus_instruction"), std::string::npos) << error;
}

// The initialised table gives a data section and counter gives a nonzero BSS. With the default
// Layout, the text lands at 0x80003100.
TEST(PpcToolchain, CompilesCIntoADol) {
  tl::test::TempDir dir;
  std::string source = dir.file("prog.c");
  std::ofstream(source) << "int table[4] = {1, 2, 3, 4};\nint counter;\n"
                           "int sum(int n) { int s = 0; for (int i = 0; i < n; i++) s += table[i & 3]; return s; }\n"
                           "void _start(void) { counter = sum(10); }\n";
  tl::test::DolRecipe recipe;
  std::string error;
  ASSERT_TRUE(tl::test::ppc::compile_program({source}, "-O2", Layout{}, recipe, error)) << error;
  ASSERT_GE(recipe.sections.size(), 2u);
  EXPECT_TRUE(recipe.sections[0].is_text);
  EXPECT_EQ(recipe.sections[0].address, 0x80003100u);
  EXPECT_FALSE(recipe.sections[1].is_text);
  EXPECT_NE(recipe.bss_size, 0u);
  gc::DolImage dol = recomp_test::image_from_recipe(recipe);
  // The entry must fall inside a section of the parsed DOL.
  EXPECT_NE(dol.section_at(recipe.entry), nullptr);
}

TEST(PpcToolchain, RejectsNonElfInput) {
  tl::test::DolRecipe recipe;
  std::string error;
  // Three bytes cannot be an ELF file, so the call must fail and set an error.
  EXPECT_FALSE(tl::test::ppc::elf_to_dol_recipe({1, 2, 3}, recipe, error));
  EXPECT_FALSE(error.empty());
}

// A minimal big-endian PowerPC executable: the header, one program header per
// segment, then `contents` from file offset 52 + 32 * segments.
struct Segment {
  // The fields follow the order of an ELF32 program header's offset, address, file size, memory
  // size and flags. A memsz larger than filesz is BSS.
  uint32_t offset, vaddr, filesz, memsz, flags;
};

// The image is 52 bytes of ELF32 header plus 32 per program header, then the contents. A segment's
// offset must therefore count from 52 + 32 * segments.
std::vector<uint8_t> tiny_elf(const std::vector<Segment>& segments, const std::vector<uint8_t>& contents) {
  std::vector<uint8_t> elf(52 + 32 * segments.size());
  // Fields are written big-endian, most significant byte first.
  auto put16 = [&elf](size_t at, uint32_t v) {
    elf[at] = uint8_t(v >> 8);
    elf[at + 1] = uint8_t(v);
  };
  auto put32 = [&put16](size_t at, uint32_t v) {
    put16(at, v >> 16);
    put16(at + 2, v);
  };
  // The ELF magic is followed by the class, data-encoding and version bytes; the rest of the
  // identification stays zero.
  const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 2, 1};
  std::copy(std::begin(ident), std::end(ident), elf.begin());
  put16(16, 2);   // executable
  put16(18, 20);  // PowerPC
  put32(20, 1);
  // The entry point is the first segment's address, or 0 when there are no segments.
  put32(24, segments.empty() ? 0 : segments[0].vaddr);
  put32(28, 52);  // program headers
  // These are the header size, the program header entry size and the program header count.
  put16(40, 52);
  put16(42, 32);
  put16(44, uint16_t(segments.size()));
  for (size_t i = 0; i < segments.size(); i++) {
    size_t ph = 52 + 32 * i;
    put32(ph, 1);  // PT_LOAD
    put32(ph + 4, segments[i].offset);
    put32(ph + 8, segments[i].vaddr);
    // The physical address is set equal to the virtual address.
    put32(ph + 12, segments[i].vaddr);
    put32(ph + 16, segments[i].filesz);
    put32(ph + 20, segments[i].memsz);
    put32(ph + 24, segments[i].flags);
  }
  elf.insert(elf.end(), contents.begin(), contents.end());
  return elf;
}

TEST(PpcToolchain, SegmentWithoutFileBytesMayLieBeyondTheFile) {
  const std::vector<uint8_t> text = tl::test::be_words({0x38600001, 0x4E800020});
  // The text follows the header and the two program headers.
  const uint32_t text_offset = 52 + 2 * 32;
  tl::test::DolRecipe recipe;
  std::string error;
  // Only BSS: linkers give such a segment the offset where its bytes would go.
  std::vector<uint8_t> elf = tiny_elf({{text_offset, 0x80003100, 8, 8, 5}, {0x10000, 0x80010000, 0, 0x100, 6}}, text);
  ASSERT_TRUE(tl::test::ppc::elf_to_dol_recipe(elf, recipe, error)) << error;
  // The BSS-only segment becomes no section, only bss_address and bss_size.
  ASSERT_EQ(recipe.sections.size(), 1u);
  EXPECT_TRUE(recipe.sections[0].is_text);
  EXPECT_EQ(recipe.sections[0].data, text);
  EXPECT_EQ(recipe.bss_address, 0x80010000u);
  EXPECT_EQ(recipe.bss_size, 0x100u);

  // A segment whose file bytes do not fit is still refused.
  elf = tiny_elf({{text_offset, 0x80003100, 8, 8, 5}, {0x10000, 0x80010000, 4, 0x100, 6}}, text);
  EXPECT_FALSE(tl::test::ppc::elf_to_dol_recipe(elf, recipe, error));
  EXPECT_EQ(error, "segment runs past the end of the file");
}

}  // namespace
