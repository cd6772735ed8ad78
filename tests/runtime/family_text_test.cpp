// The exact text each family writes for single instructions, and the
// statistics keys of the words no family translates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/dol.h"
#include "recomp/analysis.h"
#include "recomp/emit.h"
#include "recomp/emitter.h"
#include "tests/support/ppc/ppc_toolchain.h"

namespace {

// Address the words are assembled at and the emitter's current instruction address. The
// unimplemented test prints it in each expected call, for example ggfq_unimplemented(ctx,
// 0x80003100, 0x00000000) for the word 0.
constexpr uint32_t kAddress = 0x80003100;

// One instruction and the exact text expected for it once indented() has put four spaces before
// each line and a newline after it.
struct TextCase {
  const char* source;    // one instruction
  const char* expected;  // statement lines without the four-space indent, '\n' separated
};

// Entries are assembled in table order, so words[i] belongs to kTexts[i]. A case whose text holds
// '\n' expects several statements: addic. gives the carry block and then cr0_update. Sources
// written as .long give a word by value, and the assembler turns each into one word like any
// mnemonic. Every entry must be translated by some family, since the test ends by expecting an
// unimplemented count of zero.
const TextCase kTexts[] = {
    // Integer, condition register and system.
    {"li r3,-1", "ctx.r[3] = 0u + 0xFFFFFFFFu;"},
    {"lis r4,0x8000", "ctx.r[4] = 0u + 0x80000000u;"},
    {"addi r3,0,4", "ctx.r[3] = 0u + 0x4u;"},
    {"addic r3,r0,4", "{ uint32_t a_ = ctx.r[0]; ctx.r[3] = a_ + 0x4u; ctx.xer_ca = ctx.r[3] < a_; }"},
    {"addic. r3,r4,-1",
     "{ uint32_t a_ = ctx.r[4]; ctx.r[3] = a_ + 0xFFFFFFFFu; ctx.xer_ca = ctx.r[3] < a_; }\ncr0_update(ctx, ctx.r[3]);"},
    {"subfic r3,r4,-8", "{ uint32_t a_ = ctx.r[4]; ctx.r[3] = 0xFFFFFFF8u - a_; ctx.xer_ca = a_ <= 0xFFFFFFF8u; }"},
    {"mulli r3,r4,-3", "ctx.r[3] = uint32_t(int32_t(ctx.r[4]) * -3);"},
    {"cmpwi cr7,r3,-1", "{ int32_t a_ = int32_t(ctx.r[3]); cr_set_cmp(ctx, 7, a_ < -1, a_ > -1, a_ == -1); }"},
    {"cmplwi r3,10", "cr_set_cmp(ctx, 0, ctx.r[3] < 10u, ctx.r[3] > 10u, ctx.r[3] == 10u);"},
    {"rlwinm r3,r4,0,24,31", "ctx.r[3] = rotl32(ctx.r[4], 0) & 0x000000FFu;"},
    {"rlwinm r3,r4,0,28,3", "ctx.r[3] = rotl32(ctx.r[4], 0) & 0xF000000Fu;"},
    {"rlwimi. r3,r4,8,16,23",
     "ctx.r[3] = (rotl32(ctx.r[4], 8) & 0x0000FF00u) | (ctx.r[3] & 0xFFFF00FFu);\ncr0_update(ctx, ctx.r[3]);"},
    {"rlwnm r3,r4,r5,0,31", "ctx.r[3] = rotl32(ctx.r[4], ctx.r[5] & 31) & 0xFFFFFFFFu;"},
    {"nop", "ctx.r[0] = ctx.r[0] | 0x0u;"},
    {"andis. r3,r4,1", "ctx.r[3] = ctx.r[4] & 0x10000u;\ncr0_update(ctx, ctx.r[3]);"},
    {"add. r3,r4,r5", "ctx.r[3] = ctx.r[4] + ctx.r[5];\ncr0_update(ctx, ctx.r[3]);"},
    {"or. r3,r4,r5", "ctx.r[3] = ctx.r[4] | ctx.r[5];\ncr0_update(ctx, ctx.r[3]);"},
    {"addo r3,r4,r5", "/* OE=1: XER[OV] not modeled */\nctx.r[3] = ctx.r[4] + ctx.r[5];"},
    {"mulhwu r3,r4,r5", "ctx.r[3] = uint32_t((uint64_t(ctx.r[4]) * ctx.r[5]) >> 32);"},
    {".long 0x7C642C16", "ctx.r[3] = uint32_t((uint64_t(ctx.r[4]) * ctx.r[5]) >> 32);"},  // mulhwu with OE
    {"neg r3,r4", "ctx.r[3] = uint32_t(-int32_t(ctx.r[4]));"},
    {"mullw r3,r4,r5", "ctx.r[3] = uint32_t(int32_t(ctx.r[4]) * int32_t(ctx.r[5]));"},
    {"divwu r3,r4,r5", "{ uint32_t b_ = ctx.r[5]; ctx.r[3] = b_ ? ctx.r[4] / b_ : 0u; }"},
    {".long 0x7C832001", "{ int32_t a_ = int32_t(ctx.r[3]), b_ = int32_t(ctx.r[4]); "
                         "cr_set_cmp(ctx, 1, a_ < b_, a_ > b_, a_ == b_); }"},  // cmpw cr1 with Rc = 1
    {"srawi r3,r4,0", "ctx.r[3] = ctx.r[4]; ctx.xer_ca = 0;"},
    {"srawi r3,r4,3",
     "{ int32_t s_ = int32_t(ctx.r[4]); ctx.r[3] = uint32_t(s_ >> 3); ctx.xer_ca = s_ < 0 && (uint32_t(s_) << 29) != 0; }"},
    {"slw r3,r4,r5", "{ uint32_t n_ = ctx.r[5] & 63; ctx.r[3] = n_ > 31 ? 0u : ctx.r[4] << n_; }"},
    {"extsh. r3,r4", "ctx.r[3] = uint32_t(int32_t(int16_t(ctx.r[4])));\ncr0_update(ctx, ctx.r[3]);"},
    {"mfcr r3", "ctx.r[3] = cr_get(ctx);"},
    {"mtcrf 0x81,r3", "cr_put(ctx, ctx.r[3], 0x81);"},
    {"mcrxr cr2", "ctx.cr[2] = uint8_t((ctx.xer_so << 3) | (ctx.xer_ov << 2) | (ctx.xer_ca << 1)); "
                  "ctx.xer_so = ctx.xer_ov = ctx.xer_ca = 0;"},
    {"mcrf cr3,cr5", "ctx.cr[3] = ctx.cr[5];"},
    {"crclr 6", "{ uint32_t a_ = cr_bit(ctx, 6), b_ = cr_bit(ctx, 6); cr_set_bit(ctx, 6, (a_ ^ b_) & 1); }"},
    {"cror 31,0,4", "{ uint32_t a_ = cr_bit(ctx, 0), b_ = cr_bit(ctx, 4); cr_set_bit(ctx, 31, (a_ | b_) & 1); }"},
    {"mfspr r3,8", "ctx.r[3] = ctx.lr;"},
    {"mtspr 914,r3", "ctx.gqr[2] = ctx.r[3];"},
    {"mfspr r3,920", "ctx.r[3] = ggfq_mfspr(ctx, 920);"},
    {"mtspr 1008,r3", "ggfq_mtspr(ctx, 1008, ctx.r[3]);"},
    {"mtxer r3", "ctx.xer_so = ctx.r[3] >> 31; ctx.xer_ov = (ctx.r[3] >> 30) & 1; ctx.xer_ca = (ctx.r[3] >> 29) & 1;"},
    {".long 0x7C6D42E6", "ctx.r[3] = uint32_t(ggfq_timebase() >> 32);"},
    {".long 0x7C6C42E6", "ctx.r[3] = uint32_t(ggfq_timebase());"},
    {"mfsr r3,1", "ctx.r[3] = 0; /* mfsr/mfsrin: no MMU segments on PC */"},
    {"mtsrin r3,r4", "/* mtsr/mtsrin ignored */"},
    // What orders memory for the devices is the runtime's barrier; hints and
    // the TLB are nothing.
    {"sync", "GGFQ_SYNC();"},
    {"eieio", "GGFQ_SYNC();"},
    {"dcbst 0,r3", "GGFQ_SYNC();"},
    {"dcbf 0,r3", "GGFQ_SYNC();"},
    {"dcbi 0,r3", "GGFQ_SYNC();"},
    {"icbi 0,r3", "GGFQ_SYNC();"},
    {"dcbt 0,r3", "/* cache/sync op: no-op on PC */"},
    {"dcbtst 0,r3", "/* cache/sync op: no-op on PC */"},
    {"tlbie r3", "/* cache/sync op: no-op on PC */"},
    {"twi 31,r0,0", "/* twi: trap ignored */"},
    // Loads and stores.
    {"lwz r3,8(r1)", "ctx.r[3] = mem_read32(ctx.r[1] + 0x8u);"},
    {"lwz r3,-4(0)", "ctx.r[3] = mem_read32(0u + 0xFFFFFFFCu);"},
    {"stw r3,8(r1)", "mem_write32((ctx.r[1] + 0x8u), ctx.r[3]);"},
    {"stb r3,8(r1)", "mem_write8((ctx.r[1] + 0x8u), uint8_t(ctx.r[3]));"},
    {"lha r3,8(r1)", "ctx.r[3] = uint32_t(int32_t(int16_t(mem_read16(ctx.r[1] + 0x8u))));"},
    {"stwu r1,-16(r1)", "{ uint32_t ea_ = (ctx.r[1] + 0xFFFFFFF0u); mem_write32(ea_, ctx.r[1]); ctx.r[1] = ea_; }"},
    {".long 0x84600008", "{ uint32_t ea_ = (ctx.r[0] + 0x8u); ctx.r[3] = mem_read32(ea_); ctx.r[0] = ea_; }"},
    {"lmw r29,8(r1)", "{ uint32_t ea_ = (ctx.r[1] + 0x8u); for (int k_ = 29; k_ < 32; k_++, ea_ += 4) "
                      "ctx.r[k_] = mem_read32(ea_); }"},
    {"stmw r30,-8(r1)", "{ uint32_t ea_ = (ctx.r[1] + 0xFFFFFFF8u); for (int k_ = 30; k_ < 32; k_++, ea_ += 4) "
                        "mem_write32(ea_, ctx.r[k_]); }"},
    {"lfs f1,8(r1)", "ctx.ps0[1] = ctx.ps1[1] = double(u2f(mem_read32(ctx.r[1] + 0x8u)));"},
    {"lfdu f2,8(r1)", "{ uint32_t ea_ = (ctx.r[1] + 0x8u); ctx.ps0[2] = u2d(mem_read64(ea_)); ctx.r[1] = ea_; }"},
    {"stfs f1,8(r1)", "mem_write32((ctx.r[1] + 0x8u), f2u(float(ctx.ps0[1])));"},
    {"stfd f1,8(r1)", "mem_write64((ctx.r[1] + 0x8u), d2u(ctx.ps0[1]));"},
    {"lwzx r3,0,r4", "ctx.r[3] = mem_read32(0u + ctx.r[4]);"},
    {"lwzux r3,r4,r5", "{ uint32_t ea_ = (ctx.r[4] + ctx.r[5]); ctx.r[3] = mem_read32(ea_); ctx.r[4] = ea_; }"},
    {"stbux r3,r4,r5", "{ uint32_t ea_ = (ctx.r[4] + ctx.r[5]); mem_write8(ea_, uint8_t(ctx.r[3])); ctx.r[4] = ea_; }"},
    {"lwbrx r3,0,r4", "ctx.r[3] = GGFQ_BSWAP32(mem_read32(0u + ctx.r[4]));"},
    {"sthbrx r3,r4,r5", "mem_write16((ctx.r[4] + ctx.r[5]), GGFQ_BSWAP16(uint16_t(ctx.r[3])));"},
    {"lfsux f1,r4,r5",
     "{ uint32_t ea_ = (ctx.r[4] + ctx.r[5]); ctx.ps0[1] = ctx.ps1[1] = double(u2f(mem_read32(ea_))); ctx.r[4] = ea_; }"},
    {"stfiwx f1,0,r4", "mem_write32((0u + ctx.r[4]), uint32_t(d2u(ctx.ps0[1])));"},
    {"dcbz 0,r4", "{ uint32_t ea_ = (0u + ctx.r[4]) & ~31u; for (int k_ = 0; k_ < 32; k_ += 4) mem_write32(ea_ + k_, 0); }"},
    {"psq_l f1,-8(r3),0,2", "psq_load(ctx, 1, ctx.r[3] + 0xFFFFFFF8u, 0, 2);"},
    {"psq_l f1,4(0),1,7", "psq_load(ctx, 1, 0u + 0x4u, 1, 7);"},
    {"psq_stu f1,16(r3),1,3", "{ uint32_t ea_ = ctx.r[3] + 0x10u; psq_store(ctx, 1, ea_, 1, 3); ctx.r[3] = ea_; }"},
    {"psq_lx f1,r3,r4,1,5", "psq_load(ctx, 1, ctx.r[3] + ctx.r[4], 1, 5);"},
    {"psq_stux f2,r3,r4,0,6", "{ uint32_t ea_ = ctx.r[3] + ctx.r[4]; psq_store(ctx, 2, ea_, 0, 6); ctx.r[3] = ea_; }"},
    {"dcbz_l r3,r4", "{ uint32_t ea_ = (ctx.r[3] + ctx.r[4]) & ~31u; for (int k_ = 0; k_ < 32; k_ += 4) mem_write32(ea_ + k_, 0); }"},
    // Floating point and paired singles.
    {"fadds f1,f2,f3", "ctx.ps0[1] = ctx.ps1[1] = round_single(ctx.ps0[2] + ctx.ps0[3]);"},
    {"fadd f1,f2,f3", "ctx.ps0[1] = ctx.ps0[2] + ctx.ps0[3];"},
    {"fmadd. f1,f2,f3,f4", "ctx.ps0[1] = ctx.ps0[2] * ctx.ps0[3] + ctx.ps0[4];\nctx.cr[1] = uint8_t(ctx.fpscr >> 28);"},
    {"fnmsubs f1,f2,f3,f4", "ctx.ps0[1] = ctx.ps1[1] = round_single(-(ctx.ps0[2] * ctx.ps0[3] - ctx.ps0[4]));"},
    {"fsel f1,f2,f3,f4", "ctx.ps0[1] = (ctx.ps0[2] >= 0.0 ? ctx.ps0[3] : ctx.ps0[4]);"},
    {"fres f1,f2", "ctx.ps0[1] = ctx.ps1[1] = round_single(1.0 / ctx.ps0[2]);"},
    {"frsqrte f1,f2", "ctx.ps0[1] = 1.0 / std::sqrt(ctx.ps0[2]);"},
    {"fctiwz f0,f1", "set_fpr_int(ctx, 0, fctiw_sat(ctx.ps0[1]));"},
    {"fctiw f0,f1", "set_fpr_int(ctx, 0, fctiw_sat(std::nearbyint(ctx.ps0[1])));"},
    {"frsp. f1,f2", "ctx.ps0[1] = round_single(ctx.ps0[2]);\nctx.cr[1] = uint8_t(ctx.fpscr >> 28);"},
    {"fnabs f1,f2", "ctx.ps0[1] = -std::fabs(ctx.ps0[2]);"},
    {"fcmpu cr1,f1,f2", "fcmp(ctx, 1, ctx.ps0[1], ctx.ps0[2]);"},
    {"mffs f3", "ctx.ps0[3] = u2d(uint64_t(ctx.fpscr));"},
    {"mtfsf 0xFF,f0", "ctx.fpscr = uint32_t(d2u(ctx.ps0[0]));"},
    {"mtfsb1 3", "/* fpscr bit op ignored */"},
    {"ps_merge10 f1,f1,f1",
     "{ double t0_ = round_single(ctx.ps1[1]), t1_ = round_single(ctx.ps0[1]); ctx.ps0[1] = t0_; ctx.ps1[1] = t1_; }"},
    {".long 0x10221914",  // ps_sum0 with D = 1, A = 2, B = 3, C = 4
     "{ double t0_ = round_single(ctx.ps0[2] + ctx.ps1[3]), t1_ = round_single(ctx.ps1[4]); "
     "ctx.ps0[1] = t0_; ctx.ps1[1] = t1_; }"},
    {"ps_madds1. f1,f2,f3,f4",
     "{ double t0_ = round_single(ctx.ps0[2] * ctx.ps1[3] + ctx.ps0[4]), t1_ = round_single(ctx.ps1[2] * ctx.ps1[3] + "
     "ctx.ps1[4]); ctx.ps0[1] = t0_; ctx.ps1[1] = t1_; }\nctx.cr[1] = uint8_t(ctx.fpscr >> 28);"},
    {"ps_sel f1,f2,f3,f4",
     "{ double t0_ = round_single((ctx.ps0[2] >= 0.0 ? ctx.ps0[3] : ctx.ps0[4])), t1_ = round_single((ctx.ps1[2] >= "
     "0.0 ? ctx.ps1[3] : ctx.ps1[4])); ctx.ps0[1] = t0_; ctx.ps1[1] = t1_; }"},
    {"ps_cmpo1 cr3,f1,f2", "fcmp(ctx, 3, ctx.ps1[1], ctx.ps1[2]);"},
};

// Words no family translates, with their statistics keys.
struct UnimplementedCase {
  const char* source;
  // Key under which stats.unimplemented_by_key must count the word. Each key appears only once in
  // the table, because the test expects exactly 1 under a key right after its word; a repeated key
  // would read 2.
  const char* key;
};

// Every word here must go down the emitter's unimplemented path. The test expects a
// ggfq_unimplemented call carrying kAddress and the word, and a total count equal to this table's
// size. The assembler evaluates the expression after .long, so 0x4C000000 | (1 << 1) still yields
// a single word.
const UnimplementedCase kUnimplemented[] = {
    {"lwarx r3,0,r4", "op31/20"},
    {"stwcx. r3,0,r4", "op31/150"},
    {"lswi r3,r10,8", "op31/597"},
    {"stswi r3,r4,8", "op31/725"},
    {"lswx r3,r10,r11", "op31/533"},
    {"stswx r3,r4,r5", "op31/661"},
    {"eciwx r3,r4,r5", "op31/310"},
    {"ecowx r3,r4,r5", "op31/438"},
    {".long 0x7C6426D6", "op31/875"},  // divwu's XO9 with OE set plus an unknown high bit: XO 875
    {".long 0xEC22192E", "op59/151"},  // A-form XO5 23 (fsel) has no single-precision form
    {".long 0xFC000002", "op63/1"},
    {".long 0x10221920", "ps/144"},    // paired A-form XO5 16
    {".long 0x4C000000 | (1 << 1)", "op19/1"},
    {".long 0x04000000", "op1/0"},
    {".long 0x24000000", "op9/0"},
    {".long 0", "op0/0"},
};

// Holds what a FunctionEmitter is built from. dol, analysis and function are left
// default-constructed. stats lives as long as the Translator, and both tests read it only after
// many translate calls, expecting it to reflect every word translated so far.
struct Translator {
  gc::DolImage dol;
  recomp::Analysis analysis;
  recomp::FunctionInfo function;
  recomp::RecompStats stats;

  // Builds a new emitter for each word, so the text taken is only that word's. cia set to kAddress
  // is the address the emitter sees for the instruction, which shows up in the unimplemented call.
  // dispatch chooses the family from the word, and take_text returns what it wrote.
  std::string translate(uint32_t word) {
    recomp::FunctionEmitter e(dol, analysis, function, stats);
    e.cia = kAddress;
    recomp::dispatch(e, word);
    return e.take_text();
  }
};

// Joins the lines into one source, one per line, and assembles it at kAddress. EXPECT rather than
// ASSERT is used because gtest's ASSERT needs a void function. A failure still returns whatever
// words came out, so each caller repeats the size check with ASSERT_EQ before indexing words by
// table position.
std::vector<uint32_t> assemble(const std::vector<std::string>& lines) {
  std::string source;
  for (const std::string& line : lines) source += line + "\n";
  std::vector<uint32_t> words;
  std::string error;
  EXPECT_TRUE(tl::test::ppc::assemble_words(source, kAddress, words, error)) << error;
  EXPECT_EQ(words.size(), lines.size());
  return words;
}

// Puts four spaces before each statement line and ends every line, the last included, with a
// newline: "a\nb" becomes "    a\n    b\n", the form translate is expected to return.
std::string indented(const std::string& lines) {
  std::string text = "    ";
  for (char c : lines) text += c == '\n' ? std::string("\n    ") : std::string(1, c);
  return text + "\n";
}

// Translates every kTexts word with one Translator and compares the full text, naming the source
// on failure. Because stats is shared across all words, the final unimplemented_count of 0 shows
// that no word anywhere in the table fell back to ggfq_unimplemented.
TEST(FamilyText, SingleInstructions) {
  std::vector<std::string> lines;
  for (const TextCase& c : kTexts) lines.push_back(c.source);
  std::vector<uint32_t> words = assemble(lines);
  ASSERT_EQ(words.size(), lines.size());
  Translator t;
  for (size_t i = 0; i < words.size(); i++) {
    EXPECT_EQ(t.translate(words[i]), indented(kTexts[i].expected)) << kTexts[i].source;
  }
  EXPECT_EQ(t.stats.unimplemented_count, 0u);
}

// Each word must translate to exactly one ggfq_unimplemented line carrying kAddress and the word
// in eight uppercase hex digits. Its key must read 1 right after it, and after the loop the total
// must equal the number of words, so each word is counted exactly once.
TEST(FamilyText, UnimplementedWordsCountUnderTheirKeys) {
  std::vector<std::string> lines;
  for (const UnimplementedCase& c : kUnimplemented) lines.push_back(c.source);
  std::vector<uint32_t> words = assemble(lines);
  ASSERT_EQ(words.size(), lines.size());
  Translator t;
  for (size_t i = 0; i < words.size(); i++) {
    // The expected line is 53 characters, so 96 bytes hold it with its terminator.
    char expected[96];
    std::snprintf(expected, sizeof expected, "    ggfq_unimplemented(ctx, 0x%08X, 0x%08X);\n", kAddress, words[i]);
    EXPECT_EQ(t.translate(words[i]), expected) << kUnimplemented[i].source;
    EXPECT_EQ(t.stats.unimplemented_by_key[kUnimplemented[i].key], 1u) << kUnimplemented[i].source;
  }
  EXPECT_EQ(t.stats.unimplemented_count, words.size());
}

}  // namespace
