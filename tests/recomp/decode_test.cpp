// Instruction fields, primary mnemonics, statistics keys and the unimplemented path.
#include <gtest/gtest.h>

#include "recomp/decode.h"
#include "recomp/word_reader.h"
#include "tests/recomp/recomp_fixture.h"

namespace {

using namespace recomp;

// Word i is assembled at base + 4*i, which is why w[6] is branched from base + 24.
TEST(Decode, FieldsOfAssembledInstructions) {
  const uint32_t base = 0x80003100;
  std::vector<uint32_t> w = recomp_test::assemble_words(
      "addi r3,r4,-8\n"                // 0
      "rlwinm. r3,r4,5,6,27\n"         // 1
      "addo. r3,r4,r5\n"               // 2
      "mtspr 914,r7\n"                 // 3
      "cmpwi cr7,r3,-1\n"              // 4
      "mcrf cr2,cr5\n"                 // 5
      "b .+0x100\n"                    // 6
      "bla 0x1FFFFFC\n"                // 7
      "bdnz .-8\n"                     // 8
      "beq cr1,.+8\n"                  // 9
      "psq_l f1,-8(r3),1,2\n"          // 10
      "psq_lux f1,r3,r4,1,5\n"         // 11
      "fmadds f1,f2,f3,f4\n"           // 12
      "mtcrf 0x81,r3\n"                // 13
      "ori r3,r4,0xFFFF\n"             // 14
      "b .-0x2000000\n",               // 15
      base);
  ASSERT_EQ(w.size(), 16u);
  EXPECT_EQ(opcd(w[0]), 14u);
  EXPECT_EQ(field_d(w[0]), 3u);
  EXPECT_EQ(field_a(w[0]), 4u);
  // simm sign-extends the 16-bit field while uimm does not, so -8 reads as 0xFFF8 unsigned.
  EXPECT_EQ(simm(w[0]), -8);
  EXPECT_EQ(uimm(w[0]), 0xFFF8u);

  // In rlwinm the destination rA is field_a, and the source register sits in the field_d position.
  EXPECT_EQ(field_a(w[1]), 3u);
  EXPECT_EQ(field_d(w[1]), 4u);
  EXPECT_EQ(sh(w[1]), 5u);
  EXPECT_EQ(mb(w[1]), 6u);
  EXPECT_EQ(me(w[1]), 27u);
  EXPECT_TRUE(rc_bit(w[1]));

  // xo9 drops the OE bit and xo keeps it, so addo. gives 266 and 266 + 512 = 778.
  EXPECT_EQ(xo9(w[2]), 266u);
  EXPECT_EQ(xo(w[2]), 266u + 512u);
  EXPECT_TRUE(oe_bit(w[2]));
  EXPECT_TRUE(rc_bit(w[2]));
  EXPECT_EQ(field_b(w[2]), 5u);

  EXPECT_EQ(spr(w[3]), 914u);
  EXPECT_EQ(field_d(w[3]), 7u);
  EXPECT_EQ(xo(w[3]), 467u);

  EXPECT_EQ(crfd(w[4]), 7u);
  EXPECT_EQ(crfd(w[5]), 2u);
  EXPECT_EQ(crfs(w[5]), 5u);

  // branch_target adds the sign-extended displacement to the given address unless AA is set; bla
  // yields 0x1FFFFFC as an absolute target.
  EXPECT_EQ(branch_target(w[6], base + 24), base + 24 + 0x100);
  EXPECT_FALSE(lk_bit(w[6]));
  EXPECT_TRUE(aa_bit(w[7]));
  EXPECT_TRUE(lk_bit(w[7]));
  EXPECT_EQ(branch_target(w[7], base + 28), 0x1FFFFFCu);
  EXPECT_EQ(bo(w[8]), 16u);
  EXPECT_EQ(branch_target(w[8], base + 32), base + 32 - 8);
  EXPECT_EQ(bo(w[9]), 12u);
  // BI is 4 * cr1 + the eq bit, which is 6.
  EXPECT_EQ(bi(w[9]), 6u);
  EXPECT_EQ(branch_target(w[9], base + 36), base + 36 + 8);
  // -0x2000000 is the most negative 26-bit displacement; the unsigned sum wraps.
  EXPECT_EQ(branch_target(w[15], base + 60), base + 60 - 0x2000000);

  EXPECT_EQ(psq_w(w[10]), 1u);
  EXPECT_EQ(psq_i(w[10]), 2u);
  EXPECT_EQ(psq_d(w[10]), -8);
  EXPECT_EQ(psqx_w(w[11]), 1u);
  EXPECT_EQ(psqx_i(w[11]), 5u);
  EXPECT_EQ(xo6(w[11]), 38u);

  // The A-form source order is frA, frC, frB, so the fields read 2, 3, 4.
  EXPECT_EQ(field_a(w[12]), 2u);
  EXPECT_EQ(field_c(w[12]), 3u);
  EXPECT_EQ(field_b(w[12]), 4u);
  EXPECT_EQ(xo5(w[12]), 29u);
  EXPECT_EQ(crm(w[13]), 0x81u);
  EXPECT_EQ(uimm(w[14]), 0xFFFFu);
  EXPECT_EQ(simm(w[14]), -1);
}

TEST(Decode, PrimaryMnemonicOfEveryOpcode) {
  const char* expected[64] = {
      "op0",   "op1",    "op2",    "twi",  "ps",     "op5",     "op6",    "mulli",  "subfic", "op9",
      "cmpli", "cmpi",   "addic",  "addic.", "addi", "addis",   "bc",     "sc",     "b",      "op19",
      "rlwimi", "rlwinm", "op22",  "rlwnm", "ori",    "oris",    "xori",   "xoris",  "andi.",  "andis.",
      "op30",  "op31",   "lwz",    "lwzu",  "lbz",    "lbzu",    "stw",    "stwu",   "stb",    "stbu",
      "lhz",   "lhzu",   "lha",    "lhau",  "sth",    "sthu",    "lmw",    "stmw",   "lfs",    "lfsu",
      "lfd",   "lfdu",   "stfs",   "stfsu", "stfd",   "stfdu",   "psq_l",  "psq_lu", "op58",   "op59",
      "psq_st", "psq_stu", "op62", "op63"};
  // Only the top 6 bits choose the name; the 0x1234 low bits must not change it. Opcodes without a
  // name, and the families 19, 31, 59 and 63, print as opN.
  for (uint32_t op = 0; op < 64; op++) EXPECT_STREQ(primary_mnemonic(op << 26 | 0x1234), expected[op]) << op;
  EXPECT_STREQ(primary_mnemonic(0x48000001), "b");
  EXPECT_STREQ(primary_mnemonic(0x7C0802A6), "op31");
}

// Keys are the primary name, a slash and the extended opcode. Primaries without one, such as b,
// lwz, op0, op1 and op9, end in /0.
TEST(Decode, StatisticsKeys) {
  std::vector<uint32_t> w = recomp_test::assemble_words(
      "lwarx r3,r4,r5\n"
      "addo r3,r4,r5\n"
      "ps_madd f1,f2,f3,f4\n"
      "fmadds f1,f2,f3,f4\n"
      "fmadd f1,f2,f3,f4\n"
      "bl .\n"
      "crxor 1,2,3\n"
      "lwz r3,8(r1)\n");
  ASSERT_EQ(w.size(), 8u);
  struct Case {
    uint32_t word;
    const char* key;
  } cases[] = {
      {w[0], "op31/20"},
      {w[1], "op31/778"},                                    // OE adds 512 to the 9-bit opcode
      {w[2], "ps/" "125"},                                   // 10-bit field includes frC (3 << 5 | 29)
      {w[3], "op59/125"},
      {w[4], "op63/125"},
      {w[5], "b/0"},
      {w[6], "op19/193"},
      {w[7], "lwz/0"},
      {0x00000000, "op0/0"},
      {0x04000000, "op1/0"},
      {0x24000000, "op9/0"},
  };
  for (const Case& c : cases) EXPECT_EQ(statistics_key(c.word), c.key) << std::hex << c.word;
}

// Words no family will ever translate go through the unimplemented path.
TEST(Decode, UnimplementedWordsCallTheRuntimeAndAreCounted) {
  gc::DolImage dol = recomp_test::assemble_image(
      ".globl _start\n_start:\n"
      ".long 0\n"
      ".long 0x24000000\n"  // opcode 9
      "lwarx r3,r4,r5\n"
      ".long 0x4C000002\n"  // primary 19, XO 1
      ".long 0xEC00002E\n"  // primary 59, A-form 23 (no single-precision fsel)
      ".long 0x1000002C\n"  // primary 4, XO 22: no paired rule
      ".long 0\n"
      "blr\n");
  recomp::Analysis analysis = recomp_test::analyze(dol);
  recomp::RecompStats stats;
  std::string text = recomp_test::emit_at(dol, analysis, 0x80003100, stats, false);
  EXPECT_EQ(text,
            "void f_80003100(PPCContext& ctx) {\n"
            "    GGFQ_HOOK(0x80003100);\n"
            "    ggfq_unimplemented(ctx, 0x80003100, 0x00000000);\n"
            "    ggfq_unimplemented(ctx, 0x80003104, 0x24000000);\n"
            "    ggfq_unimplemented(ctx, 0x80003108, 0x7C642828);\n"
            "    ggfq_unimplemented(ctx, 0x8000310C, 0x4C000002);\n"
            "    ggfq_unimplemented(ctx, 0x80003110, 0xEC00002E);\n"
            "    ggfq_unimplemented(ctx, 0x80003114, 0x1000002C);\n"
            "    ggfq_unimplemented(ctx, 0x80003118, 0x00000000);\n"
            "    return;\n"
            "}\n\n");
  EXPECT_EQ(stats.instruction_count, 8u);
  EXPECT_EQ(stats.unimplemented_count, 7u);
  // The A-form words are keyed by the 5-bit opcode (op59/23, ps/22), not by the 10-bit field used
  // for fmadds.
  std::map<std::string, uint64_t> keys = {{"op0/0", 2}, {"op9/0", 1},   {"op31/20", 1}, {"op19/1", 1},
                                          {"op59/23", 1}, {"ps/22", 1}};
  EXPECT_EQ(stats.unimplemented_by_key, keys);
}

}  // namespace

namespace {

// The fast word reader agrees with DolImage::read_u32 everywhere, also where
// sections overlap, touch or end in a partial word.
TEST(WordReader, AgreesWithReadU32) {
  tl::test::DolRecipe recipe;
  // Bytes are seed + 7*i truncated to 8 bits, so overlapping sections hold different bytes and a
  // read from the wrong section shows.
  auto section = [](bool is_text, uint32_t address, size_t size, uint8_t seed) {
    tl::test::DolRecipeSection s;
    s.is_text = is_text;
    s.address = address;
    for (size_t i = 0; i < size; i++) s.data.push_back(uint8_t(seed + i * 7));
    return s;
  };
  // The first two text sections overlap, and the second (0x42 bytes) ends exactly where the third
  // begins. The 0x42 and 0x0E sizes leave partial words, and the data section at 0x80003000 spans
  // all three text sections.
  recipe.sections = {section(true, 0x80003100, 0x40, 1), section(true, 0x80003120, 0x42, 2),
                   section(true, 0x80003162, 0x10, 3), section(false, 0x80003000, 0x200, 4),
                   section(false, 0x80004000, 0x0E, 5)};
  recipe.entry = 0x80003100;
  gc::DolImage dol = recomp_test::image_from_recipe(recipe);
  recomp::WordReader words(dol);
  // Every byte address from before the first section to past the last is tried, including
  // unaligned and unmapped ones, where both readers must fail together.
  for (uint32_t address = 0x80002FF0; address < 0x80004020; address++) {
    uint32_t expected = 0, value = 0;
    bool ok = dol.read_u32(address, expected);
    // ASSERT ends the test at the first differing address.
    ASSERT_EQ(words.read(address, value), ok) << std::hex << address;
    if (ok) {
      ASSERT_EQ(value, expected) << std::hex << address;
    }
  }
}

}  // namespace
