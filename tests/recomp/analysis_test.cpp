// Code discovery: every source of function starts, the report counters,
// symbol maps, jump tables, function ends, labels and the pass limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/recomp/recomp_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using recomp_test::analyze;
using recomp_test::assemble_image;
using recomp_test::starts_of;

// Wraps is_function_start so the pass-limit test reads as a yes/no question about one address.
bool has_start(const recomp::Analysis& analysis, uint32_t address) {
  return analysis.is_function_start(address);
}

// Builds the report's first line. For example, starts_line(2, 0, 0) gives "function starts: entry
// + 2 call targets + 0 code constants + 0 data pointers\n".
std::string starts_line(int calls, int constants, int pointers) {
  return "function starts: entry + " + std::to_string(calls) + " call targets + " + std::to_string(constants) +
         " code constants + " + std::to_string(pointers) + " data pointers\n";
}

// The call targets are fn_a (found once, though called twice) and next, reached by bcl at
// 80003108. The bl into the data section adds nothing, so there are 2 call targets and 3 functions
// with the entry.
TEST(Discovery, CallTargets) {
  gc::DolImage dol = assemble_image(
      ".globl _start\n_start:\n"
      "  bl fn_a\n"             // 80003100
      "  bl data_word\n"        // into the data section: nothing
      "  bcl 20,31,next\n"      // branch-and-link to the next word
      "next:\n"
      "  bl fn_a\n"             // already found: counted once
      "  blr\n"
      "fn_a: blr\n"             // 80003114
      ".data\ndata_word: .long 0\n");
  std::string report;
  recomp::Analysis analysis = analyze(dol, &report);
  EXPECT_EQ(starts_of(analysis), (std::vector<uint32_t>{0x80003100, 0x8000310C, 0x80003114}));
  EXPECT_EQ(report, starts_line(2, 0, 0) + "functions: 3, jump tables: 0\n");
}

// With the code at 0x80003102, bl .+8 targets 0x8000310A. That is not a multiple of 4, so the
// entry is the only start and the call-target count stays 0.
TEST(Discovery, UnalignedCallTargetIsNotAStart) {
  // The same code loaded at an address that is not a multiple of 4: its
  // relative bl targets are unaligned.
  tl::test::DolRecipe recipe;
  tl::test::DolRecipeSection text;
  text.address = 0x80003102;
  // The test assembles the words and then places them by hand, because the assembled image would
  // put them at an aligned address.
  text.data = tl::test::be_words(recomp_test::assemble_words("bl .+8\nblr\nblr\n"));
  recipe.sections.push_back(text);
  recipe.entry = 0x80003102;
  std::string report;
  recomp::Analysis analysis = analyze(recomp_test::image_from_recipe(recipe), &report);
  EXPECT_EQ(starts_of(analysis), (std::vector<uint32_t>{0x80003102}));
  EXPECT_EQ(report, starts_line(0, 0, 0) + "functions: 1, jump tables: 0\n");
}

// The accepted constants are t1 (lis+addi), t2 (the cached mirror of physical 0x3140 built by lis
// 0 plus ori) and t3 (r31 survives the bl). t4 is lost because the call forgets r5, t5 is missed
// because li r6 yields 0x3148 alone, and mid is rejected because it follows a nop, not a blr.
TEST(Discovery, CodeConstants) {
  gc::DolImage dol = assemble_image(
      ".globl _start\n_start:\n"
      "  lis r3,t1@ha\n"
      "  addi r3,r3,t1@l\n"      // lis + addi: t1
      "  lis r4,0\n"
      "  ori r4,r4,0x3140\n"     // physical 0x3140: its cached mirror 0x80003140 (t2)
      "  lis r31,t3@ha\n"
      "  lis r5,t4@ha\n"
      "  bl callee\n"            // keeps r31, forgets r5
      "  addi r31,r31,t3@l\n"
      "  addi r5,r5,t4@l\n"
      "  lis r0,0x8000\n"
      "  li r6,0x3148\n"         // li adds to zero, not to r0 (0x80003148 is t5)
      "  lis r7,mid@ha\n"
      "  addi r7,r7,mid@l\n"     // mid follows an ordinary instruction: rejected
      "  blr\n"                  // 80003134
      "  nop\n"
      "callee: blr\n"            // 8000313C
      "t2: blr\n"                // 80003140
      "t1: blr\n"                // 80003144
      "t5: blr\n"                // 80003148
      "t3: blr\n"                // 8000314C
      "t4: nop\n"                // 80003150
      "mid: blr\n");
  std::string report;
  recomp::Analysis analysis = analyze(dol, &report);
  // Five starts: the entry, callee as the single call target, and the three code constants t2, t1
  // and t3.
  EXPECT_EQ(starts_of(analysis),
            (std::vector<uint32_t>{0x80003100, 0x8000313C, 0x80003140, 0x80003144, 0x8000314C}));
  EXPECT_EQ(report, starts_line(1, 3, 0) + "functions: 5, jump tables: 0\n");
}

// r3 is overwritten by lwz and r4 by mr. r5 and r31 are still intact at that point, but the
// unconditional b clears every register, so none of the four addi completes an address and t1 is
// never found.
TEST(Discovery, TrackerForgetsWhatJumpsAndWritesClobber) {
  gc::DolImage dol = assemble_image(
      ".globl _start\n_start:\n"
      "  lis r3,t1@ha\n"
      "  lis r4,t1@ha\n"
      "  lis r5,t1@ha\n"
      "  lis r31,t1@ha\n"
      "  lwz r3,0(r1)\n"          // overwrites r3
      "  mr r4,r6\n"              // or: rA (r4) overwritten
      "  b 1f\n"                  // jump: everything forgotten
      "1: addi r3,r3,t1@l\n"
      "  addi r4,r4,t1@l\n"
      "  addi r5,r5,t1@l\n"
      "  addi r31,r31,t1@l\n"
      "  blr\n"
      "t1: blr\n");
  std::string report;
  recomp::Analysis analysis = analyze(dol, &report);
  EXPECT_EQ(starts_of(analysis), (std::vector<uint32_t>{0x80003100}));
}

// The data words give one accepted pointer: fn_a, counted once although it appears three times.
// fn_b follows a nop, fn_a+2 is unaligned, and 0x80003100 is already the entry.
TEST(Discovery, DataPointers) {
  const char* source =
      ".globl _start\n_start:\n"
      "  blr\n"
      "fn_a: blr\n"             // 80003104, after blr: accepted
      "  nop\n"
      "fn_b: blr\n"             // 8000310C, after an ordinary word: rejected
      ".data\n"
      "  .long fn_a, fn_b, fn_a, fn_a+2, 0x80003100\n";
  gc::DolImage dol = assemble_image(source);
  std::string report;
  recomp::Analysis analysis = analyze(dol, &report);
  EXPECT_EQ(starts_of(analysis), (std::vector<uint32_t>{0x80003100, 0x80003104}));
  EXPECT_EQ(report, starts_line(0, 0, 1) + "functions: 2, jump tables: 0\n");

  // With the fourth argument false, the data words yield no start and the data-pointer count is 0.
  analysis = analyze(dol, &report, "", false);
  EXPECT_EQ(starts_of(analysis), (std::vector<uint32_t>{0x80003100}));
  EXPECT_EQ(report, starts_line(0, 0, 0) + "functions: 1, jump tables: 0\n");
}

// A switch over `cases` entries: c0 and c1 alternate, or all c0 followed by
// one c1 when `then_c1`; the table ends with a zero word.
std::string jump_table_program(bool bounded, int cases, bool then_c1) {
  // For example, cases=3 with then_c1=false gives the table c0, c1, c0, 0, and cases=8 with
  // then_c1=true gives eight c0 entries, then c1, then 0. The bounded form inserts two words
  // before the table load, which moves bctr, c0, c1 and out 8 bytes later.
  std::string source =
      ".globl _start\n_start:\n"
      "  nop\n";
  if (bounded) source += "  cmplwi r0,7\n  bgt out\n";
  source +=
      "  lis r11,table@ha\n"
      "  addi r11,r11,table@l\n"
      "  slwi r0,r0,2\n"
      "  lwzx r12,r11,r0\n"
      "  mtctr r12\n"
      "  bctr\n"
      "c0: blr\n"
      "c1: blr\n"
      "out: blr\n"
      ".data\ntable:\n";
  for (int i = 0; i < cases; i++) source += (i % 2 && !then_c1) ? "  .long c1\n" : "  .long c0\n";
  if (then_c1) source += "  .long c1\n";
  source += "  .long 0\n";
  return source;
}

// With no cmplwi bound, the reader keeps taking words until the zero word, so it collects 10
// entries. c0 and c1 become labels inside the one function rather than new starts.
TEST(Discovery, JumpTableWithoutBoundReadsUntilAnInvalidEntry) {
  gc::DolImage dol = assemble_image(jump_table_program(false, 10, false));
  std::string report;
  recomp::Analysis analysis = analyze(dol, &report);
  EXPECT_EQ(report, starts_line(0, 0, 0) + "functions: 1, jump tables: 1\n");
  ASSERT_EQ(analysis.functions.size(), 1u);
  const recomp::FunctionInfo& f = analysis.functions[0];
  const uint32_t bctr = 0x80003118, c0 = 0x8000311C, c1 = 0x80003120;
  ASSERT_EQ(f.jump_tables.count(bctr), 1u);
  std::vector<uint32_t> expected;
  for (int i = 0; i < 10; i++) expected.push_back(i % 2 ? c1 : c0);
  EXPECT_EQ(f.jump_tables.at(bctr).to_vector(), expected);
  EXPECT_EQ(f.labels, (std::set<uint32_t>{c0, c1}));
}

// The word right after the bound is an ordinary data pointer to c1; words
// read as table entries are not.
TEST(Discovery, JumpTableBoundedByCmplwi) {
  // cmplwi r0,7 bounds the index to 0..7, so exactly 8 entries of c0 are read. The ninth word, c1,
  // then counts as a data pointer; it follows c0's blr, so c1 becomes a start, and out is reached
  // by bgt as a third function.
  gc::DolImage dol = assemble_image(jump_table_program(true, 8, true));
  std::string report;
  recomp::Analysis analysis = analyze(dol, &report);
  const uint32_t bctr = 0x80003120, c0 = 0x80003124, c1 = 0x80003128, out = 0x8000312C;
  // c1 splits the function; the bgt to `out` then leaves it.
  EXPECT_EQ(report, starts_line(0, 0, 1) + "functions: 3, jump tables: 1\n");
  EXPECT_EQ(starts_of(analysis), (std::vector<uint32_t>{0x80003100, c1, out}));
  EXPECT_EQ(analysis.functions[0].jump_tables.at(bctr).to_vector(), std::vector<uint32_t>(8, c0));
}

// 1024 c0 entries are read and the limit stops the table there, so the following c1 word is
// treated as a data pointer and makes a second function.
TEST(Discovery, JumpTableStopsAt1024Entries) {
  gc::DolImage dol = assemble_image(jump_table_program(false, 1024, true));
  std::string report;
  recomp::Analysis analysis = analyze(dol, &report);
  EXPECT_EQ(report, starts_line(0, 0, 1) + "functions: 2, jump tables: 1\n");
  ASSERT_FALSE(analysis.functions.empty());
  ASSERT_EQ(analysis.functions[0].jump_tables.size(), 1u);
  EXPECT_EQ(analysis.functions[0].jump_tables.begin()->second.size(), 1024u);
}

// bl makes g (8000310C) a start. beq from the entry lands inside g at 80003110, which splits g
// there. The b .-4 at 80003114 then targets the start of the function it sits in, which makes it a
// label rather than a new start.
TEST(Discovery, BranchIntoAnotherFunctionSplitsIt) {
  gc::DolImage dol = assemble_image(
      ".globl _start\n_start:\n"
      "  bl g\n"            // 80003100
      "  beq inside_g\n"    // 80003104
      "  blr\n"             // 80003108
      "g: nop\n"            // 8000310C
      "inside_g: nop\n"     // 80003110
      "  b .-4\n"           // 80003114: back into the new function: a label
      "  blr\n");
  recomp::Analysis analysis = analyze(dol);
  ASSERT_EQ(starts_of(analysis), (std::vector<uint32_t>{0x80003100, 0x8000310C, 0x80003110}));
  // end is exclusive: g now covers only its nop at 8000310C, and the last function runs through
  // the blr at 80003118.
  EXPECT_EQ(analysis.functions[1].end, 0x80003110u);
  EXPECT_EQ(analysis.functions[2].end, 0x8000311Cu);
  EXPECT_EQ(analysis.functions[2].labels, (std::set<uint32_t>{0x80003110}));
  EXPECT_TRUE(analysis.functions[0].labels.empty());
}

// Neither section ends in blr, yet each function stops at its section's end: 0x80003100 plus two
// 4-byte nops gives 0x80003108.
TEST(Discovery, FunctionsEndAtTheirSection) {
  std::vector<uint32_t> words = recomp_test::assemble_words("nop\nnop\n");
  tl::test::DolRecipe recipe;
  for (uint32_t address : {0x80003100u, 0x80004000u}) {
    tl::test::DolRecipeSection text;
    text.address = address;
    text.data = tl::test::be_words(words);
    recipe.sections.push_back(text);
  }
  recipe.entry = 0x80003100;
  recomp::Analysis analysis = analyze(recomp_test::image_from_recipe(recipe));
  ASSERT_EQ(analysis.functions.size(), 2u);
  EXPECT_EQ(analysis.functions[0].end, 0x80003108u);
  EXPECT_EQ(analysis.functions[1].start, 0x80004000u);
  EXPECT_EQ(analysis.functions[1].end, 0x80004008u);
}

// Block 0 calls block n; block j (1..n) jumps to block j-1. Each pass of the
// function list turns one more block into a function.
std::string chain_program(int n) {
  // For example, n=2 gives "b0: bl b2", "b1: b b0", "b2: b b1", with block j at 0x80003100 + 4*j.
  std::string source = ".globl _start\n_start:\nb0: bl b" + std::to_string(n) + "\n";
  for (int j = 1; j <= n; j++) source += "b" + std::to_string(j) + ": b b" + std::to_string(j - 1) + "\n";
  return source;
}

// With 16 blocks, every block becomes a function, 17 in all, including b1 at 0x80003104.
TEST(Discovery, FunctionListStopsAfterSixteenPasses) {
  recomp::Analysis analysis = analyze(assemble_image(chain_program(16)));
  EXPECT_EQ(analysis.functions.size(), 17u);
  EXPECT_TRUE(has_start(analysis, 0x80003104));

  analysis = analyze(assemble_image(chain_program(17)));
  // The start found by the 16th pass is not turned into a function.
  EXPECT_EQ(analysis.functions.size(), 17u);
  // b1's start is found on the last allowed pass but never becomes a function, so b0's function
  // runs on to b2 at 0x80003108.
  EXPECT_FALSE(has_start(analysis, 0x80003104));
  EXPECT_TRUE(has_start(analysis, 0x80003108));
  EXPECT_EQ(analysis.functions[0].end, 0x80003108u);
}

// Members are initialised in declaration order, so dir_ exists before map_ names a file inside it.
class SymbolMap : public ::testing::Test {
 protected:
  recomp::Analysis read(const std::string& text, std::string* report = nullptr) {
    // The temporary ofstream is flushed and closed at the end of this statement, before analyze
    // reads the map.
    std::ofstream(map_) << text;
    return analyze(dol_, report, map_);
  }
  tl::test::TempDir dir_;
  std::string map_ = dir_.file("game.map");
  gc::DolImage dol_ = assemble_image(".globl _start\n_start:\n nop\n nop\n blr\n.data\n.long 0\n");
};

TEST_F(SymbolMap, AcceptedLayouts) {
  using Names = std::map<uint32_t, std::string>;
  struct Case {
    const char* line;
    Names names;
  } cases[] = {
      {"80003100 __start\n", {{0x80003100, "__start"}}},
      {"  00000000 000120 80003104  4 __start  init.o\n", {{0x80003104, "__start"}}},
      {"00000000 000120 80003104 4 ABCDEF init.o\n", {{0x80003104, "init.o"}}},
      {"#0003100 x\n", {}},
      {"8000310 x\n", {}},
      {"# 80003100 foo\n", {{0x80003100, "foo"}}},
      {"80003108 name extra\n", {{0x80003108, "name"}}},
      {"0x800031 name\n", {}},
      {"80003102 unaligned\n", {}},
      {"80003120 in_data\n", {}},
      {"80003100\n", {}},
      {"80003104 first\r\n80003104 second\r\n", {{0x80003104, "second"}}},
      {"  00003100 000008 80003120 4 data_sym x.o 80003104 f\n", {}},
  };
  // The cases show what is accepted and rejected. Fewer than eight hex digits, a '#' glued to the
  // address, unaligned addresses, data-section addresses and a missing name are all rejected. A
  // later line for the same address replaces the earlier one, and a trailing \r is dropped. In the
  // multi-column layout, a hex-only word in the name position is passed over for the next word,
  // and words after an entry never start another entry.
  for (const Case& c : cases) EXPECT_EQ(read(c.line).symbol_names, c.names) << c.line;
}

TEST_F(SymbolMap, NamesFunctionsAndReportsCount) {
  std::string report;
  // Two distinct addresses give a count of 2, and "b" replaces "a" at 80003104. Both named
  // addresses become starts, which gives 3 functions.
  recomp::Analysis analysis = read("80003104 a\n80003104 b\n80003108 we\"ird\\name\n", &report);
  EXPECT_EQ(report.substr(0, report.find('\n') + 1), "symbols: 2 from " + map_ + "\n");
  ASSERT_EQ(analysis.functions.size(), 3u);
  EXPECT_EQ(analysis.functions[1].name, "b");
  EXPECT_EQ(analysis.functions[2].name, "we\"ird\\name");
  EXPECT_EQ(recomp::function_identifier(0x80003108, analysis.symbol_names), "f_80003108_we_ird_name");
  EXPECT_EQ(recomp::function_identifier(0x80003104, analysis.symbol_names), "f_80003104_b");
  EXPECT_EQ(recomp::function_identifier(0x80003100, analysis.symbol_names), "f_80003100");
  // Map symbols are not counted as discovered starts.
  EXPECT_NE(report.find(starts_line(0, 0, 0)), std::string::npos);
}

// A map file that cannot be read is reported as zero symbols, not as a failure.
TEST_F(SymbolMap, MissingFileGivesZeroSymbols) {
  std::string report;
  analyze(dol_, &report, dir_.file("missing.map"));
  EXPECT_EQ(report.substr(0, report.find('\n') + 1), "symbols: 0 from " + dir_.file("missing.map") + "\n");
}

TEST(FunctionIdentifier, SanitizesEveryNonAlphanumericByte) {
  // Each non-alphanumeric byte becomes '_' on its own, so the two bytes of é give two underscores:
  // "a.b\xC3\xA9::c<1>" becomes a_b____c_1_. The address is printed as eight uppercase hex digits.
  std::map<uint32_t, std::string> names = {{0x80003100, "__start"}, {0x80003104, "a.b\xC3\xA9::c<1>"}};
  EXPECT_EQ(recomp::function_identifier(0x80003100, names), "f_80003100___start");
  EXPECT_EQ(recomp::function_identifier(0x80003104, names), "f_80003104_a_b____c_1_");
  EXPECT_EQ(recomp::function_identifier(0x8000ABC0, names), "f_8000ABC0");
}

}  // namespace
