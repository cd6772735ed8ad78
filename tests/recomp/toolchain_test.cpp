// The PowerPC fixture helpers: assembly and C programs become DOL layouts.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/recomp/recomp_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using tl::test::ppc::Layout;

TEST(PpcToolchain, AssemblesTextAndDataAtTheirAddresses) {
  Layout layout;
  layout.text_address = 0x80004000;
  layout.data_address = 0x80100000;
  tl::test::DolSpec spec;
  std::string error;
  ASSERT_TRUE(tl::test::ppc::assemble_program(
      ".globl _start\n_start: bl f\nf: blr\n.data\n.long f\n.bss\n.space 64\n", layout, spec, error))
      << error;
  ASSERT_EQ(spec.sections.size(), 2u);
  EXPECT_TRUE(spec.sections[0].is_text);
  EXPECT_EQ(spec.sections[0].address, 0x80004000u);
  EXPECT_EQ(tl::test::be_words({0x48000005, 0x4E800020}), spec.sections[0].data);
  EXPECT_FALSE(spec.sections[1].is_text);
  EXPECT_EQ(spec.sections[1].address, 0x80100000u);
  EXPECT_EQ(tl::test::be_words({0x80004004}), spec.sections[1].data);
  EXPECT_EQ(spec.bss_address, 0x80100004u);
  EXPECT_EQ(spec.bss_size, 64u);
  EXPECT_EQ(spec.entry, 0x80004000u);
}

TEST(PpcToolchain, ReportsAssemblerErrors) {
  std::vector<uint32_t> words;
  std::string error;
  EXPECT_FALSE(tl::test::ppc::assemble_words("bogus_instruction r3\n", 0x80003100, words, error));
  EXPECT_NE(error.find("bogus_instruction"), std::string::npos) << error;
}

TEST(PpcToolchain, CompilesCIntoADol) {
  tl::test::TempDir dir;
  std::string source = dir.file("prog.c");
  std::ofstream(source) << "int table[4] = {1, 2, 3, 4};\nint counter;\n"
                           "int sum(int n) { int s = 0; for (int i = 0; i < n; i++) s += table[i & 3]; return s; }\n"
                           "void _start(void) { counter = sum(10); }\n";
  tl::test::DolSpec spec;
  std::string error;
  ASSERT_TRUE(tl::test::ppc::compile_program({source}, "-O2", Layout{}, spec, error)) << error;
  ASSERT_GE(spec.sections.size(), 2u);
  EXPECT_TRUE(spec.sections[0].is_text);
  EXPECT_EQ(spec.sections[0].address, 0x80003100u);
  EXPECT_FALSE(spec.sections[1].is_text);
  EXPECT_NE(spec.bss_size, 0u);
  gc::DolImage dol = recomp_test::image_from_spec(spec);
  EXPECT_NE(dol.section_at(spec.entry), nullptr);
}

TEST(PpcToolchain, RejectsNonElfInput) {
  tl::test::DolSpec spec;
  std::string error;
  EXPECT_FALSE(tl::test::ppc::elf_to_dol_spec({1, 2, 3}, spec, error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
