// Generated function text: frame, labels, comments, branch forms, hooks,
// jump-table switches and fall-through calls.
#include <gtest/gtest.h>

#include <fstream>

#include "recomp/decode.h"
#include "recomp/emit.h"
#include "tests/recomp/recomp_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using recomp_test::analyze;
using recomp_test::assemble_image;
using recomp_test::emit_at;

// Only control-flow words, so the text does not depend on the instruction families.
const char* kBranchProgram =
    ".globl _start\n"
    "_start:\n"
    "  bl sub\n"           // 80003100
    "top:\n"
    "  beq cr1,skip\n"     // 80003104
    "  sc\n"               // 80003108
    "skip:\n"
    "  bdnz top\n"         // 8000310C
    "  .long 0\n"          // 80003110
    "  isync\n"            // 80003114
    "  bnelr\n"            // 80003118
    "  blr\n"              // 8000311C
    "sub:\n"
    "  blrl\n"             // 80003120
    "  b _start\n";        // 80003124

// The function at _start runs up to sub at 80003120, so its text holds eight words and ends with a
// call to f_80003120 after the final blr: the fall-through into the next function start becomes a
// call. Labels appear only at branch targets, 80003104 and 8000310C. beq cr1 tests CR bit 4*1+2 =
// 6, and bnelr tests bit 2 of cr0, negated.
TEST(EmitFunction, GoldenWithCommentsAndFallThrough) {
  gc::DolImage dol = assemble_image(kBranchProgram);
  recomp::Analysis analysis = analyze(dol);
  recomp::RecompStats stats;
  EXPECT_EQ(emit_at(dol, analysis, 0x80003100, stats),
            "void f_80003100(PPCContext& ctx) {\n"
            "    GGFQ_HOOK(0x80003100);\n"
            "    // 80003100: 48000021 b\n"
            "    ctx.lr = 0x80003104;\n"
            "    f_80003120(ctx);\n"
            "L_80003104:\n"
            "    // 80003104: 41860008 bc\n"
            "    if (cr_bit(ctx, 6)) {\n"
            "    goto L_8000310C;\n"
            "    }\n"
            "    // 80003108: 44000002 sc\n"
            "    ggfq_syscall(ctx, 0x80003108);\n"
            "L_8000310C:\n"
            "    // 8000310C: 4200FFF8 bc\n"
            "    ctx.ctr--;\n"
            "    if (ctx.ctr != 0) {\n"
            "    GGFQ_POLL();\n"
            "    goto L_80003104;\n"
            "    }\n"
            "    // 80003110: 00000000 op0\n"
            "    ggfq_unimplemented(ctx, 0x80003110, 0x00000000);\n"
            "    // 80003114: 4C00012C op19\n"
            "    GGFQ_SYNC();\n"
            "    // 80003118: 4C820020 op19\n"
            "    if (!cr_bit(ctx, 2)) return;\n"
            "    // 8000311C: 4E800020 op19\n"
            "    return;\n"
            "    f_80003120(ctx);\n"
            "}\n\n");
  // Eight words from 80003100 to 8000311C are counted, and only the zero word at 80003110 counts
  // as unimplemented.
  EXPECT_EQ(stats.instruction_count, 8u);
  EXPECT_EQ(stats.unimplemented_count, 1u);
}

// A symbol map names sub. The raw name is kept in the trailing comment, while the identifier
// appends it to f_80003120 with the quote turned into an underscore.
TEST(EmitFunction, GoldenWithSymbolNameAndNoComments) {
  tl::test::TempDir dir;
  std::string map = dir.file("symbols.map");
  // Each map line is an address and a name. The quote inside the name must not reach the
  // identifier.
  std::ofstream(map) << "80003120 sub\"x\n";
  gc::DolImage dol = assemble_image(kBranchProgram);
  recomp::Analysis analysis = analyze(dol, nullptr, map);
  recomp::RecompStats stats;
  // With comments off, no per-word lines are written. blrl keeps the old LR in t_ so the call goes
  // to it after LR is set to the return address. b _start, a branch to another function, becomes a
  // call followed by return.
  EXPECT_EQ(emit_at(dol, analysis, 0x80003120, stats, false),
            "void f_80003120_sub_x(PPCContext& ctx) { // sub\"x\n"
            "    GGFQ_HOOK(0x80003120);\n"
            "    if (true) { uint32_t t_ = ctx.lr; ctx.lr = 0x80003124; ggfq_call(ctx, t_); }\n"
            "    f_80003100(ctx); return;\n"
            "}\n\n");
  // Calls to a named function use its full identifier.
  EXPECT_NE(emit_at(dol, analysis, 0x80003100, stats, false).find("    f_80003120_sub_x(ctx);\n"),
            std::string::npos);
}

// The statements of the first instruction of `_start`, in a function that
// also has a local label ahead, a known function `ext` and an outside target.
std::string statements_of(const std::string& instruction) {
  // The instruction sits at 80003100, with blr words at 80003104 and 80003108 and ext at 8000310C.
  // The data word holding ext's address lets the data scan make ext a function, so .+8 is a local
  // label, ext is a function and 0x100 is an address outside the text.
  gc::DolImage dol = assemble_image(
      ".globl _start\n_start:\n  " + instruction + "\n  blr\n  blr\next:\n  blr\n.data\n  .long ext\n");
  recomp::Analysis analysis = analyze(dol);
  recomp::RecompStats stats;
  std::string text = emit_at(dol, analysis, 0x80003100, stats);
  // Skips past the comment line of the first instruction, so a label such as L_80003100 that
  // precedes it is left out. The cut ends at the next instruction's comment, which is why comments
  // must be on.
  size_t begin = text.find("// 80003100:");
  begin = text.find('\n', begin) + 1;
  size_t end = text.find("    // 80003104:");
  return text.substr(begin, end - begin);
}

// A branch back to its own word gets GGFQ_POLL before the goto, while a forward one does not.
// Unconditional branches to a function or an outside address return after the call; linking forms
// set LR to 80003104 and do not return. CR bits count four per field, so bgt cr7 tests 4*7+1 = 29
// and beqctr cr2 tests 4*2+2 = 10.
TEST(EmitFunction, BranchForms) {
  struct Case {
    const char* instruction;
    const char* statements;
  } cases[] = {
      {"b .", "    GGFQ_POLL();\n    goto L_80003100;\n"},
      {"b .+8", "    goto L_80003108;\n"},
      {"b ext", "    f_8000310C(ctx); return;\n"},
      {"ba 0x100", "    ggfq_call(ctx, 0x00000100); return;\n"},
      {"bl ext", "    ctx.lr = 0x80003104;\n    f_8000310C(ctx);\n"},
      {"bla 0x100", "    ctx.lr = 0x80003104;\n    ggfq_call(ctx, 0x00000100);\n"},
      {"bl .+8", "    ctx.lr = 0x80003104;\n    f_80003108(ctx);\n"},
      {"bc 20,0,.+8", "    if (true) {\n    goto L_80003108;\n    }\n"},
      {"bdnz .", "    ctx.ctr--;\n    if (ctx.ctr != 0) {\n    GGFQ_POLL();\n    goto L_80003100;\n    }\n"},
      {"bdz .+8", "    ctx.ctr--;\n    if (ctx.ctr == 0) {\n    goto L_80003108;\n    }\n"},
      {"bdnzt 2,.+8", "    ctx.ctr--;\n    if ((ctx.ctr != 0) && cr_bit(ctx, 2)) {\n    goto L_80003108;\n    }\n"},
      {"bdzf 5,.+8", "    ctx.ctr--;\n    if ((ctx.ctr == 0) && !cr_bit(ctx, 5)) {\n    goto L_80003108;\n    }\n"},
      {"bnel ext", "    if (!cr_bit(ctx, 2)) {\n    ctx.lr = 0x80003104;\n    f_8000310C(ctx);\n    }\n"},
      {"beqa 0x100", "    if (cr_bit(ctx, 2)) {\n    ggfq_call(ctx, 0x00000100); return;\n    }\n"},
      {"bgt cr7,ext", "    if (cr_bit(ctx, 29)) {\n    f_8000310C(ctx); return;\n    }\n"},
      {"blr", "    return;\n"},
      {"beqlr cr1", "    if (cr_bit(ctx, 6)) return;\n"},
      {"bdnzlr", "    ctx.ctr--;\n    if (ctx.ctr != 0) return;\n"},
      {"bclr 20,0", "    return;\n"},
      {"blrl", "    if (true) { uint32_t t_ = ctx.lr; ctx.lr = 0x80003104; ggfq_call(ctx, t_); }\n"},
      {"bgelrl", "    if (!cr_bit(ctx, 0)) { uint32_t t_ = ctx.lr; ctx.lr = 0x80003104; ggfq_call(ctx, t_); }\n"},
      {"bctr", "    if (true) {\n    ggfq_call(ctx, ctx.ctr); return;\n    }\n"},
      {"bctrl", "    if (true) {\n    ctx.lr = 0x80003104;\n    ggfq_call(ctx, ctx.ctr);\n    }\n"},
      {"beqctr cr2", "    if (cr_bit(ctx, 10)) {\n    ggfq_call(ctx, ctx.ctr); return;\n    }\n"},
      // bcctr with BO 0 (decrement, which bcctr never does; the assembler refuses it).
      {".long 0x4C020420", "    if (!cr_bit(ctx, 2)) {\n    ggfq_call(ctx, ctx.ctr); return;\n    }\n"},
      {"sc", "    ggfq_syscall(ctx, 0x80003100);\n"},
      {"rfi", "    GGFQ_SYNC();\n    ctx.msr = ctx.srr1;\n    if (ctx.srr0 == ctx.lr) return;\n    ggfq_call(ctx, ctx.srr0); return;\n"},
      {"isync", "    GGFQ_SYNC();\n"},
  };
  // Streams the instruction into the failure message so that a mismatch names its case.
  for (const Case& c : cases) EXPECT_EQ(statements_of(c.instruction), c.statements) << c.instruction;
}

// bl $+4 and bcl 20,31,$+4 (PIC code reading its own address) only set LR:
// the next word is a function start that the fall-through call runs once. A
// conditional branch to the next word, and a bl $+4 at the end of the text
// where no function follows, keep their calls.
TEST(EmitFunction, BranchAndLinkToTheNextWordOnlySetsLr) {
  // bcl 20,31,.+4 and the first bl .+4 make 80003104 and 80003108 function starts, and beql .+4
  // makes 8000310C one. The last bl .+4 targets 80003114, outside the text, so no function starts
  // there and the bl stays in the function at 8000310C after its blr.
  gc::DolImage dol = assemble_image(
      ".globl _start\n_start:\n"
      "  bcl 20,31,.+4\n"  // 80003100
      "  bl .+4\n"         // 80003104
      "  beql .+4\n"       // 80003108
      "  blr\n"            // 8000310C
      "  bl .+4\n");       // 80003110, the last word of the text
  recomp::Analysis analysis = analyze(dol);
  // Four functions are found, and none of them is at 80003114.
  ASSERT_EQ(recomp_test::starts_of(analysis),
            (std::vector<uint32_t>{0x80003100, 0x80003104, 0x80003108, 0x8000310C}));
  recomp::RecompStats stats;
  std::string text;
  // Emits every function in analysis order and joins the text so the whole program is compared at
  // once. In f_80003100 and f_80003104 the branch only sets LR, and the fall-through call runs the
  // next function once. f_80003108 keeps its conditional call before the fall-through, and the
  // final bl calls through ggfq_call because no function follows it.
  for (uint32_t start : recomp_test::starts_of(analysis)) text += emit_at(dol, analysis, start, stats, false);
  EXPECT_EQ(text,
            "void f_80003100(PPCContext& ctx) {\n"
            "    GGFQ_HOOK(0x80003100);\n"
            "    ctx.lr = 0x80003104;\n"
            "    f_80003104(ctx);\n"
            "}\n\n"
            "void f_80003104(PPCContext& ctx) {\n"
            "    GGFQ_HOOK(0x80003104);\n"
            "    ctx.lr = 0x80003108;\n"
            "    f_80003108(ctx);\n"
            "}\n\n"
            "void f_80003108(PPCContext& ctx) {\n"
            "    GGFQ_HOOK(0x80003108);\n"
            "    if (cr_bit(ctx, 2)) {\n"
            "    ctx.lr = 0x8000310C;\n"
            "    f_8000310C(ctx);\n"
            "    }\n"
            "    f_8000310C(ctx);\n"
            "}\n\n"
            "void f_8000310C(PPCContext& ctx) {\n"
            "    GGFQ_HOOK(0x8000310C);\n"
            "    return;\n"
            "    ctx.lr = 0x80003114;\n"
            "    ggfq_call(ctx, 0x80003114);\n"
            "}\n\n");
}

// branch_condition turns the BO and BI fields into a C++ condition. BO 20 and 21 always branch, so
// BI is ignored. BO 12 tests the bit and BO 4 tests its negation. BO 16 and 18 decrement CTR and
// test it against zero, and BO 8 and 0 combine the CTR test with the bit. With allow_ctr false the
// CTR part is dropped: BO 0 leaves only !cr_bit and BO 16 becomes true.
TEST(EmitFunction, BranchConditionTable) {
  struct Case {
    uint32_t bo, bi;
    bool allow_ctr;
    const char* condition;
  } cases[] = {
      {20, 0, true, "true"},           {12, 2, true, "cr_bit(ctx, 2)"},
      {4, 31, true, "!cr_bit(ctx, 31)"}, {16, 0, true, "ctx.ctr != 0"},
      {18, 0, true, "ctx.ctr == 0"},   {8, 3, true, "(ctx.ctr != 0) && cr_bit(ctx, 3)"},
      {0, 3, true, "(ctx.ctr != 0) && !cr_bit(ctx, 3)"}, {0, 3, false, "!cr_bit(ctx, 3)"},
      {16, 0, false, "true"},          {21, 7, true, "true"},
  };
  for (const Case& c : cases) {
    // Builds a bc word with primary opcode 16 in the top six bits, BO at bit 21 and BI at bit 16.
    // For example, BO 12 and BI 2 give 0x41820000.
    uint32_t word = 0x40000000u | c.bo << 21 | c.bi << 16;
    EXPECT_EQ(recomp::branch_condition(word, c.allow_ctr), c.condition) << c.bo << "," << c.bi;
  }
}

// Five table entries name three targets. The switch lists each target once, in order of first
// appearance (c1, c0, out), and a CTR value outside them falls to ggfq_call and returns.
TEST(EmitFunction, SwitchOverJumpTableWritesEachTargetOnce) {
  // cmplwi r0,4 with bgt out bounds the index to 0..4, one value per table entry. slwi r0,r0,2
  // scales it to a byte offset into the table.
  gc::DolImage dol = assemble_image(
      ".globl _start\n_start:\n"
      "  cmplwi r0,4\n"
      "  bgt out\n"
      "  lis r11,table@ha\n"
      "  addi r11,r11,table@l\n"
      "  slwi r0,r0,2\n"
      "  lwzx r12,r11,r0\n"
      "  mtctr r12\n"
      "  bctr\n"        // 8000311C
      "c0: blr\n"       // 80003120
      "c1: blr\n"       // 80003124
      "out: blr\n"      // 80003128
      ".data\ntable: .long c1, c0, c1, c1, out\n");
  recomp::Analysis analysis = analyze(dol);
  recomp::RecompStats stats;
  std::string text = emit_at(dol, analysis, 0x80003100, stats, false);
  const char* expected =
      "    if (true) {\n"
      "    switch (ctx.ctr) {\n"
      "    case 0x80003124u: goto L_80003124;\n"
      "    case 0x80003120u: goto L_80003120;\n"
      "    case 0x80003128u: goto L_80003128;\n"
      "    }\n"
      "    ggfq_call(ctx, ctx.ctr); return;\n"
      "    }\n"
      "L_80003120:\n"
      "    return;\n"
      "L_80003124:\n"
      "    return;\n"
      "L_80003128:\n"
      "    return;\n"
      "}\n\n";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
  // Every jump here goes forward to a label after its own word, so no GGFQ_POLL is written.
  EXPECT_EQ(text.find("GGFQ_POLL"), std::string::npos);
}

// The first section holds two blr words and one extra byte. The word at 80003108 cannot be read
// whole, so it is emitted as the zero word and counted as unimplemented. The other section lies at
// 80010000, far from the end of the first, and no fall-through call follows.
TEST(EmitFunction, EndOfSectionHasNoFallThroughAndUnreadableWordIsZero) {
  // A text section whose size is not a multiple of 4: its last word cannot be read.
  std::vector<uint32_t> words = recomp_test::assemble_words("blr\nblr\n");
  tl::test::DolRecipe recipe;
  tl::test::DolRecipeSection text;
  text.address = 0x80003100;
  text.data = tl::test::be_words(words);
  // The section is nine bytes long and ends one byte into its third word.
  text.data.push_back(0x4E);
  recipe.sections.push_back(text);
  tl::test::DolRecipeSection more;
  more.address = 0x80010000;
  more.data = tl::test::be_words(words);
  recipe.sections.push_back(more);
  recipe.entry = 0x80003100;
  gc::DolImage dol = recomp_test::image_from_recipe(recipe);
  recomp::Analysis analysis = analyze(dol);
  recomp::RecompStats stats;
  EXPECT_EQ(emit_at(dol, analysis, 0x80003100, stats, false),
            "void f_80003100(PPCContext& ctx) {\n"
            "    GGFQ_HOOK(0x80003100);\n"
            "    return;\n"
            "    return;\n"
            "    ggfq_unimplemented(ctx, 0x80003108, 0x00000000);\n"
            "}\n\n");
  // The zero word is tallied under the key op0/0.
  EXPECT_EQ(stats.unimplemented_by_key["op0/0"], 1u);
}

}  // namespace

namespace {

// A family that declines a word must not have written anything: for every
// primary opcode, extended opcode and Rc/OE bit, with the register fields
// empty and full, the text of the word is either the unimplemented call
// alone or holds no unimplemented call.
TEST(Dispatch, ADeclinedWordLeavesNoPartialStatement) {
  // The emitter gets an empty image, an empty analysis and a one-word function at 80003100.
  gc::DolImage dol;
  recomp::Analysis analysis;
  recomp::FunctionInfo function;
  function.start = 0x80003100;
  function.end = 0x80003104;
  recomp::RecompStats stats;
  size_t declined = 0, translated = 0;
  std::string first_bad;
  // 64 primary opcodes times 2048 low-bit patterns times two field values give 262,144 words.
  for (uint32_t op = 0; op < 64; op++) {
    for (uint32_t x = 0; x < 2048; x++) {  // XO with OE (bits 1-10) and Rc
      // 0x03FFF800 sets bits 11 to 25, the register fields between the opcode and the low eleven
      // bits; 0 clears them.
      for (uint32_t fields : {0u, 0x03FFF800u}) {
        uint32_t word = op << 26 | fields | x;
        // A fresh emitter is made for each word, so text from an earlier word never mixes in.
        recomp::FunctionEmitter e(dol, analysis, function, stats);
        // The current address must be set because the expected unimplemented call names
        // 0x80003100.
        e.cia = function.start;
        recomp::dispatch(e, word);
        std::string text = e.take_text();
        char alone[80];
        std::snprintf(alone, sizeof alone, "    ggfq_unimplemented(ctx, 0x80003100, 0x%08X);\n", word);
        // A word with no unimplemented call was translated, and one whose text is exactly the
        // single call was declined cleanly. Anything else is a partial statement, and the first
        // one found is kept for the failure message.
        if (text.find("ggfq_unimplemented(") == std::string::npos) {
          translated++;
        } else if (text == alone) {
          declined++;
        } else if (first_bad.empty()) {
          first_bad = text;
        }
      }
    }
  }
  EXPECT_EQ(first_bad, "");
  // Both outcomes must occur, so the sweep reaches both the translating and the declining paths.
  EXPECT_GT(declined, 0u);
  EXPECT_GT(translated, 0u);
}

}  // namespace
