// Exception-vector stubs in low memory, run by the runtime's interpreter: a
// template patched per vector, an OSContext save ending in rfi, calls into
// translated code and back, branches on every kind of BO, the arithmetic and
// logical results (CR0, XER[CA], OV and SO), loads and stores, and the stops.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <ggfq/recomp_hooks.h>

#include "runtime/src/cpu/vector_code.h"

// The translated code the stubs leave for (this program's own function table,
// in place of the runtime's empty one).
namespace {
// Stubs that branch to either address leave the interpreter for the C++ function listed for it in
// g_ggfq_funcs below.
constexpr uint32_t kHandler = 0x80003400u, kCallee = 0x80003500u;
// Each handler run records a full copy of the context as it arrived, so tests see the registers at
// the moment the stub left. SetUp and the per-case loops clear it.
std::vector<PPCContext> g_handler_runs;
// The LR each callee call received, which is the return address the interpreter supplied for that
// call.
std::vector<uint32_t> g_callee_lr;

void handler(PPCContext& ctx) { g_handler_runs.push_back(ctx); }
// Adds 40 to r3. With a stub's li r3,2 before the call and addi r3,r3,1 after it, the handler sees
// 2 + 40 + 1 = 43.
void callee(PPCContext& ctx) {
  g_callee_lr.push_back(ctx.lr);
  ctx.r[3] += 40;
}
}  // namespace

// g_ggfq_func_count must match the two entries. Branches from the stubs reach C++ code only at
// these two addresses. A target outside low memory that is not listed stops the run, as the last
// case of StopsWithOneLine expects.
const GGFQFuncEntry g_ggfq_funcs[] = {{kHandler, handler, "handler"}, {kCallee, callee, "callee"}};
const size_t g_ggfq_func_count = 2;
const uint32_t g_ggfq_entry = kHandler;
const bool g_ggfq_has_game_code = true;

namespace {

using ggfq::run_vector_code;

// ---- A small assembler ---------------------------------------------------------

namespace ppc {
// These are SPR numbers as given to mtspr and mfspr. spr_field splits them into the instruction's
// swapped halves.
constexpr uint32_t kLr = 8, kCtr = 9, kXer = 1, kSrr0 = 26, kSrr1 = 27, kSprg0 = 272;

// D-form: the primary opcode is in the top 6 bits, then two 5-bit register fields, then a 16-bit
// immediate. Masking keeps only the low half of a negative value passed as uint32_t, so -4 becomes
// 0xFFFC.
uint32_t d_form(uint32_t op, uint32_t rt, uint32_t ra, uint32_t imm) {
  return (op << 26) | (rt << 21) | (ra << 16) | (imm & 0xFFFF);
}
// X-form under primary opcode 31: the extended opcode is shifted above the Rc bit. For example,
// x_form(3, 4, 5, 266) gives 0x7C642A14.
uint32_t x_form(uint32_t rt, uint32_t ra, uint32_t rb, uint32_t xo, bool rc = false) {
  return (31u << 26) | (rt << 21) | (ra << 16) | (rb << 11) | (xo << 1) | (rc ? 1u : 0u);
}
// XL-form under opcode 19. For bclr (xo 16) and bcctr (xo 528), bt and ba carry BO and BI. For the
// CR logical operations they carry the CR bit numbers.
uint32_t xl_form(uint32_t bt, uint32_t ba, uint32_t bb, uint32_t xo, bool lk = false) {
  return (19u << 26) | (bt << 21) | (ba << 16) | (bb << 11) | (xo << 1) | (lk ? 1u : 0u);
}
// XO-form arithmetic: rD <- rA op rB.
uint32_t arith(uint32_t xo, uint32_t rd, uint32_t ra, uint32_t rb, bool oe = false, bool rc = false) {
  // OE is the 512 bit of the shifted extended opcode, so add with oe set is encoded with xo 266 +
  // 512 = 778.
  return x_form(rd, ra, rb, xo | (oe ? 512u : 0u), rc);
}
// Logical and shift forms: rA <- rS op rB.
uint32_t logic(uint32_t xo, uint32_t ra, uint32_t rs, uint32_t rb, bool rc = false) {
  // The source register goes into the first field and the destination into the second, which
  // reverses x_form's order. For srawi, the rb argument carries the shift count instead of a
  // register.
  return x_form(rs, ra, rb, xo, rc);
}
// M-form for rlwimi (20), rlwinm (21) and rlwnm (23). For rlwnm the sh field names rB instead of
// holding a count.
uint32_t rotate(uint32_t op, uint32_t ra, uint32_t rs, uint32_t sh, uint32_t mb, uint32_t me, bool rc = false) {
  return (op << 26) | (rs << 21) | (ra << 16) | (sh << 11) | (mb << 6) | (me << 1) | (rc ? 1u : 0u);
}
// The 10-bit SPR number is stored with its 5-bit halves swapped. SPRG0 is 272 = 8 * 32 + 16, so 16
// goes to bits 16..20 and 8 goes to bits 11..15.
uint32_t spr_field(uint32_t spr) { return ((spr & 31) << 16) | ((spr >> 5) << 11); }

// These are the extended opcodes without the OE bit. The arithmetic ones go through arith and the
// logical and shift ones through logic.
enum : uint32_t {
  kSubfc = 8, kAddc = 10, kSubf = 40, kNeg = 104, kSubfe = 136, kAdde = 138, kMullw = 235, kAdd = 266,
  kDivwu = 459, kDivw = 491,
  kSlw = 24, kCntlzw = 26, kAnd = 28, kAndc = 60, kNor = 124, kEqv = 284, kXor = 316, kOrc = 412, kOr = 444,
  kNand = 476, kSrw = 536, kSraw = 792, kSrawi = 824, kExtsh = 922, kExtsb = 954,
};

// With ra 0 the instruction adds to the literal zero, so li is addi from "r0". SetUp's nonzero r0
// checks that this holds.
uint32_t addi(uint32_t rt, uint32_t ra, int32_t v) { return d_form(14, rt, ra, uint32_t(v)); }
uint32_t li(uint32_t rt, int32_t v) { return addi(rt, 0, v); }
// lis is addis (opcode 15) from zero. v is the value of the upper halfword.
uint32_t lis(uint32_t rt, uint32_t v) { return d_form(15, rt, 0, v); }
uint32_t ori(uint32_t ra, uint32_t rs, uint32_t v) { return d_form(24, rs, ra, v); }
// The CR field number fills the top three bits of the 5-bit target field (crf << 2). The L bit
// stays 0 for 32-bit compares.
uint32_t cmpwi(uint32_t crf, uint32_t ra, int32_t v) { return d_form(11, crf << 2, ra, uint32_t(v)); }
uint32_t cmplwi(uint32_t crf, uint32_t ra, uint32_t v) { return d_form(10, crf << 2, ra, v); }
uint32_t cmpw(uint32_t crf, uint32_t ra, uint32_t rb) { return x_form(crf << 2, ra, rb, 0); }
uint32_t cmplw(uint32_t crf, uint32_t ra, uint32_t rb) { return x_form(crf << 2, ra, rb, 32); }
// mftb below uses the same split field for its TBR number.
uint32_t mtspr(uint32_t spr, uint32_t rs) { return (31u << 26) | (rs << 21) | spr_field(spr) | (467u << 1); }
uint32_t mfspr(uint32_t rt, uint32_t spr) { return (31u << 26) | (rt << 21) | spr_field(spr) | (339u << 1); }
uint32_t mftb(uint32_t rt, uint32_t tbr) { return (31u << 26) | (rt << 21) | spr_field(tbr) | (371u << 1); }
uint32_t mfmsr(uint32_t rt) { return x_form(rt, 0, 0, 83); }
uint32_t mtmsr(uint32_t rs) { return x_form(rs, 0, 0, 146); }
uint32_t mfcr(uint32_t rt) { return x_form(rt, 0, 0, 19); }
// The 8-bit field mask starts at bit 12. Mask 0x81 selects CR fields 0 and 7.
uint32_t mtcrf(uint32_t mask, uint32_t rs) { return (31u << 26) | (rs << 21) | (mask << 12) | (144u << 1); }
// mcrxr and mcrf place the destination CR field at bit 23. mcrf places its source field at bit 18.
uint32_t mcrxr(uint32_t crf) { return (31u << 26) | (crf << 23) | (512u << 1); }
uint32_t mcrf(uint32_t crfd, uint32_t crfs) { return (19u << 26) | (crfd << 23) | (crfs << 18); }
uint32_t lwz(uint32_t rt, int32_t d, uint32_t ra) { return d_form(32, rt, ra, uint32_t(d)); }
uint32_t lwzu(uint32_t rt, int32_t d, uint32_t ra) { return d_form(33, rt, ra, uint32_t(d)); }
uint32_t lbz(uint32_t rt, int32_t d, uint32_t ra) { return d_form(34, rt, ra, uint32_t(d)); }
uint32_t stw(uint32_t rs, int32_t d, uint32_t ra) { return d_form(36, rs, ra, uint32_t(d)); }
uint32_t stwu(uint32_t rs, int32_t d, uint32_t ra) { return d_form(37, rs, ra, uint32_t(d)); }
uint32_t stb(uint32_t rs, int32_t d, uint32_t ra) { return d_form(38, rs, ra, uint32_t(d)); }
uint32_t lhz(uint32_t rt, int32_t d, uint32_t ra) { return d_form(40, rt, ra, uint32_t(d)); }
uint32_t lha(uint32_t rt, int32_t d, uint32_t ra) { return d_form(42, rt, ra, uint32_t(d)); }
uint32_t sth(uint32_t rs, int32_t d, uint32_t ra) { return d_form(44, rs, ra, uint32_t(d)); }
// lmw and stmw cover rt through r31, one word each from the effective address upward.
uint32_t lmw(uint32_t rt, int32_t d, uint32_t ra) { return d_form(46, rt, ra, uint32_t(d)); }
uint32_t stmw(uint32_t rs, int32_t d, uint32_t ra) { return d_form(47, rs, ra, uint32_t(d)); }
uint32_t lfd(uint32_t ft, int32_t d, uint32_t ra) { return d_form(50, ft, ra, uint32_t(d)); }
uint32_t stfd(uint32_t fs, int32_t d, uint32_t ra) { return d_form(54, fs, ra, uint32_t(d)); }
uint32_t lwzx(uint32_t rt, uint32_t ra, uint32_t rb) { return x_form(rt, ra, rb, 23); }
uint32_t stwx(uint32_t rs, uint32_t ra, uint32_t rb) { return x_form(rs, ra, rb, 151); }
uint32_t dcbz(uint32_t ra, uint32_t rb) { return x_form(0, ra, rb, 1014); }
// The displacement is relative to the bc word itself. The 0xFFFC mask keeps the AA bit clear and
// lets a negative value wrap into the field, so -4 becomes 0xFFFC. BO goes in the rt slot and BI
// in the ra slot.
uint32_t bc(uint32_t bo, uint32_t bi, int32_t displacement, bool lk = false) {
  return (16u << 26) | (bo << 21) | (bi << 16) | (uint32_t(displacement) & 0xFFFC) | (lk ? 1u : 0u);
}
// The 26-bit field holds a word-aligned displacement. The 0x03FFFFFC mask keeps the top 6 bits
// free for opcode 18.
uint32_t b(int32_t displacement, bool lk = false) {
  return (18u << 26) | (uint32_t(displacement) & 0x03FFFFFC) | (lk ? 1u : 0u);
}
// Complete instruction words for forms that take no operands here.
constexpr uint32_t kBlr = 0x4E800020u, kBctr = 0x4E800420u, kBlrl = 0x4E800021u, kBctrl = 0x4E800421u;
constexpr uint32_t kRfi = 0x4C000064u, kSc = 0x44000002u, kSync = 0x7C0004ACu, kIsync = 0x4C00012Cu;
}  // namespace ppc

// Words laid out from a low-memory address; branches to absolute targets
// are encoded from where they land.
class Stub {
 public:
  explicit Stub(uint32_t at) : at_(at) {}
  // Returns the address the next add() will occupy, which is the base for relative branches
  // computed by b_to and bl_to.
  uint32_t here() const { return at_ + 4 * uint32_t(words_.size()); }
  Stub& add(uint32_t word) {
    words_.push_back(word);
    return *this;
  }
  Stub& add(const std::vector<uint32_t>& words) {
    for (uint32_t w : words) add(w);
    return *this;
  }
  // Uses lis and then ori. ori zero-extends its immediate, so 0x80003400 loads as 0x8000 and
  // 0x3400 with no carry correction.
  Stub& load_address(uint32_t rt, uint32_t value) {
    return add(ppc::lis(rt, value >> 16)).add(ppc::ori(rt, rt, value & 0xFFFF));
  }
  // The displacement is taken before the word is appended, so it is relative to the branch's own
  // address. Unsigned subtraction wraps, and the cast turns a backward target into a negative
  // displacement.
  Stub& b_to(uint32_t target) { return add(ppc::b(int32_t(target - here()))); }
  Stub& bl_to(uint32_t target) { return add(ppc::b(int32_t(target - here()), true)); }
  // Nothing reaches guest memory until this runs. Words beyond the stub are left as they were,
  // which is why tests clear RAM or overwrite the same area.
  void write() const {
    for (size_t i = 0; i < words_.size(); i++) mem_write32(at_ + 4 * uint32_t(i), words_[i]);
  }

 private:
  uint32_t at_;
  std::vector<uint32_t> words_;
};

// A death test's standard error, compared whole.
::testing::Matcher<const std::string&> Exactly(const std::string& text) {
  // A Matcher built from a string compares for equality. A plain string given to EXPECT_EXIT would
  // be a regular expression instead, as the last check of StopsWithOneLine uses.
  return ::testing::Matcher<const std::string&>(text);
}

class VectorCode : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the low 32 KiB of guest RAM, where the stubs, the OS context at 0x4000 and the test
    // data live, so words from an earlier test are not left behind.
    std::memset(g_ggfq_ram, 0, 0x8000);
    g_handler_runs.clear();
    g_callee_lr.clear();
    ggfq_reset(ctx);
    // If an instruction read r0 here instead of zero, li r3,2 would give 0x1002.
    ctx.r[0] = 0x1000;  // (rA|0) reads 0, never r0
  }
  // Tests read results both from this context after run_vector_code returns and from the handler's
  // copies.
  PPCContext ctx;
};

// ---- Leaving for translated code ---------------------------------------------

TEST_F(VectorCode, PatchedTemplateGivesEachVectorItsNumber) {
  // One template copied to 0x500 and 0x900, its second word patched to li r3,n.
  for (uint32_t vector : {0x500u, 0x900u}) {
    // The copy is written with li r3,0 first. The patch below must come after write(), or write()
    // would put the template word back.
    Stub copy(0x80000000u | vector);
    copy.add(ppc::mtspr(ppc::kSprg0, 3)).add(ppc::li(3, 0)).load_address(4, kHandler);
    copy.add(ppc::mtspr(ppc::kCtr, 4)).add(ppc::kBctr);
    copy.write();
    // The vector's number is its offset divided by 0x100: 0x500 gives 5 and 0x900 gives 9.
    mem_write32(0x80000000u | (vector + 4), ppc::li(3, int32_t(vector >> 8)));
  }
  struct Case {
    uint32_t entry;  // through the cached, uncached and physical mirrors
    uint32_t r3_before;
    uint32_t number;
  };
  // All three entries reach a stub written at 0x80000000 plus the low bits: the 0x500 copy through
  // the cached mirror, and the 0x900 copy through the uncached and physical mirrors.
  for (const Case& c : {Case{0x80000500u, 0x55u, 5}, Case{0xC0000900u, 0x99u, 9}, Case{0x00000900u, 0x77u, 9}}) {
    SCOPED_TRACE(c.entry);
    g_handler_runs.clear();
    // A different r3 per case shows that SPRG0 received r3 before the patched li overwrote it.
    ctx.r[3] = c.r3_before;
    run_vector_code(ctx, c.entry);
    ASSERT_EQ(g_handler_runs.size(), 1u);
    EXPECT_EQ(g_handler_runs[0].r[3], c.number);
    EXPECT_EQ(g_handler_runs[0].spr[ppc::kSprg0], c.r3_before);
    // CTR still holds kHandler because the stub left through bctr.
    EXPECT_EQ(g_handler_runs[0].ctr, kHandler);
  }
}

TEST_F(VectorCode, SavesIntoTheOsContextAndReturnsFromInterruptToTheHandler) {
  constexpr uint32_t kContext = 0x00004000u;  // physical, as the OS keeps it at 0xC0
  mem_write32(0x800000C0u, kContext);
  Stub stub(0x80000500u);
  // The stub saves r4 in SPRG0 to free it and loads the context pointer from absolute address 0xC0
  // (rA 0). It stores r3 at +12, then the original r4 (from SPRG0) at +16, then SRR0, SRR1, CR and
  // LR at their offsets.
  stub.add(ppc::mtspr(ppc::kSprg0, 4)).add(ppc::lwz(4, 0xC0, 0));
  stub.add(ppc::stw(3, 12, 4)).add(ppc::mfspr(3, ppc::kSprg0)).add(ppc::stw(3, 16, 4));
  stub.add(ppc::mfspr(3, ppc::kSrr0)).add(ppc::stw(3, 0x198, 4));
  stub.add(ppc::mfspr(3, ppc::kSrr1)).add(ppc::stw(3, 0x19C, 4));
  stub.add(ppc::mfcr(3)).add(ppc::stw(3, 0x80, 4));
  stub.add(ppc::mfspr(3, ppc::kLr)).add(ppc::stw(3, 0x84, 4));
  // SRR0 becomes the handler and SRR1 becomes MSR | 0x30, so rfi enters the handler with those
  // bits added. r3 is set to 4, and r4 still holds the context pointer.
  stub.load_address(3, kHandler).add(ppc::mtspr(ppc::kSrr0, 3));
  stub.add(ppc::mfmsr(3)).add(ppc::ori(3, 3, 0x30)).add(ppc::mtspr(ppc::kSrr1, 3));
  stub.add(ppc::li(3, 4)).add(ppc::kSync).add(ppc::kRfi);
  stub.write();

  ctx.r[3] = 0x11111111u;
  ctx.r[4] = 0x22222222u;
  ctx.srr0 = 0x80123456u;
  ctx.srr1 = 0x00009032u;
  ctx.lr = 0x80234568u;
  // 0x1002 | 0x30 = 0x1032, the MSR the handler is expected to see.
  ctx.msr = 0x00001002u;
  cr_put(ctx, 0x12345678u, 0xFF);
  run_vector_code(ctx, 0x80000500u);

  // The stub stored through the physical pointer 0x4000, and the words are read back through the
  // cached mirror at 0x80004000.
  EXPECT_EQ(mem_read32(0x80004000u + 12), 0x11111111u);
  EXPECT_EQ(mem_read32(0x80004000u + 16), 0x22222222u);
  EXPECT_EQ(mem_read32(0x80004000u + 0x198), 0x80123456u);
  EXPECT_EQ(mem_read32(0x80004000u + 0x19C), 0x00009032u);
  EXPECT_EQ(mem_read32(0x80004000u + 0x80), 0x12345678u);
  EXPECT_EQ(mem_read32(0x80004000u + 0x84), 0x80234568u);
  ASSERT_EQ(g_handler_runs.size(), 1u);
  const PPCContext& seen = g_handler_runs[0];
  EXPECT_EQ(seen.r[3], 4u);
  EXPECT_EQ(seen.r[4], kContext);
  EXPECT_EQ(seen.msr, 0x00001032u);  // rfi took SRR1
  EXPECT_EQ(seen.srr0, kHandler);
}

TEST_F(VectorCode, CallsComeBackToTheWordAfterThem) {
  // li r3,2; <call>; addi r3,r3,1; b handler; with the call's target in r5.
  struct Case {
    const char* name;
    // Register-indirect calls first move r5, which holds kCallee, into CTR or LR.
    std::vector<uint32_t> setup;  // before the call
    bool relative;                // bl to the callee, else `call`
    uint32_t call;
  };
  const std::vector<Case> cases = {
      {"bl", {}, true, 0},
      {"bctrl", {ppc::mtspr(ppc::kCtr, 5)}, false, ppc::kBctrl},
      {"blrl", {ppc::mtspr(ppc::kLr, 5)}, false, ppc::kBlrl},
      {"bcl always", {}, false, ppc::bc(20, 0, int32_t(kCallee - 0x80000110u), true)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_handler_runs.clear();
    g_callee_lr.clear();
    // Each case rebuilds its stub at the same place, so the area is cleared between cases.
    std::memset(g_ggfq_ram + 0x100, 0, 0x100);
    Stub stub(0x80000100u);
    stub.add(ppc::li(3, 2)).load_address(5, kCallee).add(c.setup);
    // li plus load_address take three words and end at 0x10C. Either the setup word or this sync
    // fills the fourth, so every call sits at 0x110.
    if (c.setup.empty()) stub.add(ppc::kSync);  // the call lands at 0x110 either way
    uint32_t call_at = stub.here();
    ASSERT_EQ(call_at, 0x80000110u);
    if (c.relative) {
      stub.bl_to(kCallee);
    } else {
      stub.add(c.call);
    }
    stub.add(ppc::addi(3, 3, 1)).b_to(kHandler).write();
    run_vector_code(ctx, 0x80000100u);
    ASSERT_EQ(g_callee_lr.size(), 1u);
    // Every call form must give the callee 0x80000114 as its return address.
    EXPECT_EQ(g_callee_lr[0], call_at + 4);
    ASSERT_EQ(g_handler_runs.size(), 1u);
    // 43 can only come from the addi after the call running after the callee returned.
    EXPECT_EQ(g_handler_runs[0].r[3], 43u);
    // The final b does not link, so LR still holds the address after the call.
    EXPECT_EQ(g_handler_runs[0].lr, call_at + 4);
  }
}

TEST_F(VectorCode, CallsInsideLowMemoryStayInterpreted) {
  // A subroutine at 0x200 reached by bl and left by blr, both inside the area.
  Stub main_part(0x80000100u);
  // li at 0x100, bl at 0x104 (setting LR to 0x108), addi at 0x108 and b to the handler at 0x10C.
  main_part.add(ppc::li(3, 2)).bl_to(0x80000200u).add(ppc::addi(3, 3, 100)).b_to(kHandler).write();
  Stub subroutine(0x80000200u);
  subroutine.add(ppc::addi(3, 3, 5)).add(ppc::kBlr).write();
  run_vector_code(ctx, 0x80000100u);
  ASSERT_EQ(g_handler_runs.size(), 1u);
  // 2 + 5 + 100 = 107: the subroutine ran, and its blr came back to 0x108 without leaving the
  // interpreter.
  EXPECT_EQ(g_handler_runs[0].r[3], 107u);
  EXPECT_EQ(g_handler_runs[0].lr, 0x80000108u);
}

// ---- Branches -----------------------------------------------------------------

TEST_F(VectorCode, ConditionalBranchesFollowBo) {
  // 0x100: <branch>  (to 0x10C when taken)
  // 0x104: li r4,1; b handler      0x10C: li r4,2; b handler
  constexpr uint32_t kTaken = 0x8000010Cu;
  // cr0 is one 4-bit field: LT is 8, GT is 4, EQ is 2 and SO is 1. BI 0 tests LT and BI 2 tests
  // EQ.
  struct Case {
    const char* name;
    uint32_t branch;
    uint32_t cr0;
    uint32_t ctr;
    uint32_t lr;
    bool taken;
    uint32_t ctr_after;
  };
  // BO 12 branches if true and 4 if false; 13 adds the hint bit and behaves like 12. BO 16 and 18
  // decrement CTR and branch if it is nonzero or zero; 8, 0, 10 and 2 also test the condition; 20
  // always branches. A displacement of 12 from 0x100 reaches 0x10C. In "CTR 0 wraps", CTR becomes
  // 0xFFFFFFFF, which is nonzero, so bdz falls through. bnectr does not decrement, so CTR keeps
  // the target.
  const Case cases[] = {
      {"beq, EQ set", ppc::bc(12, 2, 12), 2, 7, 0, true, 7},
      {"beq+ (hint bit), EQ set", ppc::bc(13, 2, 12), 2, 7, 0, true, 7},
      {"bne, EQ set", ppc::bc(4, 2, 12), 2, 7, 0, false, 7},
      {"blt, LT clear", ppc::bc(12, 0, 12), 4, 7, 0, false, 7},
      {"bdnz, CTR 2", ppc::bc(16, 0, 12), 0, 2, 0, true, 1},
      {"bdnz, CTR 1", ppc::bc(16, 0, 12), 0, 1, 0, false, 0},
      {"bdz, CTR 1", ppc::bc(18, 0, 12), 0, 1, 0, true, 0},
      {"bdz, CTR 0 wraps", ppc::bc(18, 0, 12), 0, 0, 0, false, 0xFFFFFFFFu},
      {"bdnzt lt, LT set, CTR 2", ppc::bc(8, 0, 12), 8, 2, 0, true, 1},
      {"bdnzt lt, LT set, CTR 1", ppc::bc(8, 0, 12), 8, 1, 0, false, 0},
      {"bdnzf lt, LT clear, CTR 3", ppc::bc(0, 0, 12), 4, 3, 0, true, 2},
      {"bdzt lt, LT set, CTR 1", ppc::bc(10, 0, 12), 8, 1, 0, true, 0},
      {"bdzf lt, LT clear, CTR 5", ppc::bc(2, 0, 12), 0, 5, 0, false, 4},
      {"bc always", ppc::bc(20, 0, 12), 0, 3, 0, true, 3},
      {"beqlr, EQ set", ppc::xl_form(12, 2, 0, 16), 2, 7, kTaken, true, 7},
      {"beqlr, EQ clear", ppc::xl_form(12, 2, 0, 16), 4, 7, kTaken, false, 7},
      {"bdnzlr, CTR 2", ppc::xl_form(16, 0, 0, 16), 0, 2, kTaken, true, 1},
      {"bnectr, EQ clear", ppc::xl_form(4, 2, 0, 528), 8, kTaken, 0, true, kTaken},
      {"blr", ppc::kBlr, 0, 7, kTaken, true, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stub stub(0x80000100u);
    // 0x100 holds the branch, 0x104 li r4,1, 0x108 b handler, 0x10C li r4,2 and 0x110 b handler.
    // r4 becomes 2 only when the branch reaches 0x10C.
    stub.add(c.branch).add(ppc::li(4, 1)).b_to(kHandler).add(ppc::li(4, 2)).b_to(kHandler).write();
    g_handler_runs.clear();
    // Only CR field 0 is set. The other fields keep whatever the earlier cases left, which these
    // branches never test.
    ctx.cr[0] = uint8_t(c.cr0);
    ctx.ctr = c.ctr;
    ctx.lr = c.lr;
    run_vector_code(ctx, 0x80000100u);
    ASSERT_EQ(g_handler_runs.size(), 1u);
    EXPECT_EQ(g_handler_runs[0].r[4], c.taken ? 2u : 1u);
    EXPECT_EQ(g_handler_runs[0].ctr, c.ctr_after);
  }
}

TEST_F(VectorCode, LoopsAndComparesInsideTheStub) {
  // r4 = r3 < 5 ? 2 : 1; r5 = 3 * r3 by a CTR loop.
  Stub stub(0x80000100u);
  // BI 0 is CR0's LT bit, so this is blt.
  stub.add(ppc::cmpwi(0, 3, 5)).add(ppc::bc(12, 0, 12));  // 0x100 cmpwi; 0x104 blt 0x110
  stub.add(ppc::li(4, 1)).add(ppc::b(8));                 // 0x108; 0x10C b 0x114
  stub.add(ppc::li(4, 2));                                // 0x110
  stub.add(ppc::li(5, 0)).add(ppc::mtspr(ppc::kCtr, 3));  // 0x114; 0x118
  // bdnz goes back 4 bytes to the addi, so the loop runs r3 times; r3 = 4 gives r5 = 12. With r3 =
  // 0, CTR would first wrap to 0xFFFFFFFF, so every case uses at least 1.
  stub.add(ppc::addi(5, 5, 3)).add(ppc::bc(16, 0, -4));   // 0x11C; 0x120 bdnz 0x11C
  stub.b_to(kHandler).write();
  struct Case {
    uint32_t r3, r4, r5;
  };
  // r3 = 5 is the boundary case: cmpwi 5 against 5 is not LT, so the fall-through path gives r4 =
  // 1.
  for (const Case& c : {Case{1, 2, 3}, Case{4, 2, 12}, Case{5, 1, 15}, Case{9, 1, 27}}) {
    SCOPED_TRACE(c.r3);
    g_handler_runs.clear();
    ctx.r[3] = c.r3;
    run_vector_code(ctx, 0x80000100u);
    ASSERT_EQ(g_handler_runs.size(), 1u);
    EXPECT_EQ(g_handler_runs[0].r[4], c.r4);
    EXPECT_EQ(g_handler_runs[0].r[5], c.r5);
  }
}

// ---- Results --------------------------------------------------------------------

TEST_F(VectorCode, ArithmeticLogicalAndConditionResults) {
  using namespace ppc;
  struct Case {
    const char* name;
    std::vector<uint32_t> words;
    // cr is the whole 32-bit image. A CR0 result of 0x80000000 is LT, 0x40000000 GT, 0x20000000 EQ
    // and 0x10000000 SO, so 0x90000000 is LT with SO.
    uint32_t r3, r4, r5, cr, ca, so;                       // before
    uint32_t want_r3, want_cr, want_ca, want_so, want_ov;  // after
  };
  // Worked values: subfc computes rB - rA = 3 - 5 = 0xFFFFFFFE with CA 0 for the borrow. srawi
  // shifts 0xFFFFFFF1 right by 4 to 0xFFFFFFFF with CA 1 because one bits were lost. A mask from
  // 28 to 3 wraps to 0xF000000F. rlwnm rotates by 33 mod 32 = 1, so 0x80000001 becomes 3. mtcrf
  // 0x81 gives 0xA2345671. mcrxr moves SO|CA (0xA) into field 2 and clears both.
  const Case cases[] = {
      // Carries.
      {"addic. wraps to zero", {d_form(13, 3, 4, 1)}, 0, 0xFFFFFFFFu, 0, 0, 0, 0, 0, 0x20000000u, 1, 0, 0},
      {"addic of -1 carries", {d_form(12, 3, 4, 0xFFFF)}, 0, 5, 0, 0, 0, 0, 4, 0, 1, 0, 0},
      {"addic of 1 does not", {d_form(12, 3, 4, 1)}, 0, 5, 0, 0, 1, 0, 6, 0, 0, 0, 0},
      {"addc carries", {arith(kAddc, 3, 4, 5)}, 0, 0x80000000u, 0x80000001u, 0, 0, 0, 1, 0, 1, 0, 0},
      {"adde. adds the carry", {arith(kAdde, 3, 4, 5, false, true)}, 0, 1, 2, 0, 1, 0, 4, 0x40000000u, 0, 0, 0},
      {"adde carries out", {arith(kAdde, 3, 4, 5)}, 0, 0xFFFFFFFFu, 0, 0, 1, 0, 0, 0, 1, 0, 0},
      {"add leaves CA", {arith(kAdd, 3, 4, 5)}, 0, 0xFFFFFFFFu, 2, 0, 1, 0, 1, 0, 1, 0, 0},
      {"subf", {arith(kSubf, 3, 4, 5)}, 0, 3, 10, 0, 0, 0, 7, 0, 0, 0, 0},
      {"subfc borrows", {arith(kSubfc, 3, 4, 5)}, 0, 5, 3, 0, 1, 0, 0xFFFFFFFEu, 0, 0, 0, 0},
      {"subfc without borrow", {arith(kSubfc, 3, 4, 5)}, 0, 3, 5, 0, 0, 0, 2, 0, 1, 0, 0},
      {"subfc equal", {arith(kSubfc, 3, 4, 5)}, 0, 9, 9, 0, 0, 0, 0, 0, 1, 0, 0},
      {"subfe with borrow in", {arith(kSubfe, 3, 4, 5)}, 0, 1, 5, 0, 0, 0, 3, 0, 1, 0, 0},
      {"subfic", {d_form(8, 3, 4, 10)}, 0, 3, 0, 0, 0, 0, 7, 0, 1, 0, 0},
      {"subfic borrows", {d_form(8, 3, 4, 10)}, 0, 11, 0, 0, 1, 0, 0xFFFFFFFFu, 0, 0, 0, 0},
      {"neg", {arith(kNeg, 3, 4, 0)}, 0, 5, 0, 0, 1, 0, 0xFFFFFFFBu, 0, 1, 0, 0},
      // Overflow (OE) and the sticky SO, copied into CR0.
      {"addo. overflows", {arith(kAdd, 3, 4, 5, true, true)},
       0, 0x7FFFFFFFu, 1, 0, 0, 0, 0x80000000u, 0x90000000u, 0, 1, 1},
      {"addo without overflow keeps SO", {arith(kAdd, 3, 4, 5, true)}, 0, 1, 1, 0, 0, 1, 2, 0, 0, 1, 0},
      {"nego. of the minimum", {arith(kNeg, 3, 4, 0, true, true)},
       0, 0x80000000u, 0, 0, 0, 0, 0x80000000u, 0x90000000u, 0, 1, 1},
      {"subfo overflows", {arith(kSubf, 3, 4, 5, true)}, 0, 1, 0x80000000u, 0, 0, 0, 0x7FFFFFFFu, 0, 0, 1, 1},
      {"mullwo overflows", {arith(kMullw, 3, 4, 5, true)}, 0, 0x10000u, 0x10000u, 0, 0, 0, 0, 0, 0, 1, 1},
      {"and. with SO set", {logic(kAnd, 3, 4, 5, true)}, 0, 0xF0, 0x0F, 0, 0, 1, 0, 0x30000000u, 0, 1, 0},
      // Multiply and divide.
      {"mullw", {arith(kMullw, 3, 4, 5)}, 0, 0xFFFFFFFEu, 3, 0, 0, 0, 0xFFFFFFFAu, 0, 0, 0, 0},
      {"mulli", {d_form(7, 3, 4, uint32_t(-3))}, 0, 5, 0, 0, 0, 0, 0xFFFFFFF1u, 0, 0, 0, 0},
      {"divw rounds toward zero", {arith(kDivw, 3, 4, 5)}, 0, uint32_t(-7), 2, 0, 0, 0, uint32_t(-3), 0, 0, 0, 0},
      {"divwo. by zero", {arith(kDivw, 3, 4, 5, true, true)},
       0, uint32_t(-1), 0, 0, 0, 0, 0xFFFFFFFFu, 0x90000000u, 0, 1, 1},
      {"divw of the minimum by -1", {arith(kDivw, 3, 4, 5)},
       0, 0x80000000u, 0xFFFFFFFFu, 0, 0, 0, 0xFFFFFFFFu, 0, 0, 0, 0},
      {"divwu", {arith(kDivwu, 3, 4, 5)}, 0, 0xFFFFFFFFu, 2, 0, 0, 0, 0x7FFFFFFFu, 0, 0, 0, 0},
      {"divwu by zero", {arith(kDivwu, 3, 4, 5)}, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      // Immediates.
      {"addi with rA 0 reads zero", {addi(3, 0, -4)}, 0, 0, 0, 0, 0, 0, 0xFFFFFFFCu, 0, 0, 0, 0},
      {"addis", {d_form(15, 3, 4, 0x8000)}, 0, 1, 0, 0, 0, 0, 0x80000001u, 0, 0, 0, 0},
      {"andi.", {d_form(28, 4, 3, 0xF0)}, 0, 0x1234, 0, 0, 0, 0, 0x30, 0x40000000u, 0, 0, 0},
      {"andis. negative", {d_form(29, 4, 3, 0xFFFF)}, 0, 0x82345678u, 0, 0, 0, 0, 0x82340000u, 0x80000000u, 0, 0, 0},
      {"oris, xori, xoris", {d_form(25, 4, 3, 0x8000), d_form(26, 3, 3, 0xFFFF), d_form(27, 3, 3, 0x0001)},
       0, 0x1234, 0, 0, 0, 0, 0x8001EDCBu, 0, 0, 0, 0},
      // Logical.
      {"or. negative", {logic(kOr, 3, 4, 5, true)}, 0, 0x80000000u, 1, 0, 0, 0, 0x80000001u, 0x80000000u, 0, 0, 0},
      {"andc", {logic(kAndc, 3, 4, 5)}, 0, 0xFF, 0x0F, 0, 0, 0, 0xF0, 0, 0, 0, 0},
      {"orc", {logic(kOrc, 3, 4, 5)}, 0, 0xF0, 0xFFFF00FFu, 0, 0, 0, 0x0000FFF0u, 0, 0, 0, 0},
      {"xor", {logic(kXor, 3, 4, 5)}, 0, 0xFF00, 0x0FF0, 0, 0, 0, 0xF0F0, 0, 0, 0, 0},
      {"nor", {logic(kNor, 3, 4, 5)}, 0, 0xF0F0F0F0u, 0x0F0F0F00u, 0, 0, 0, 0x0000000Fu, 0, 0, 0, 0},
      {"nand", {logic(kNand, 3, 4, 5)}, 0, 0xFF00FF00u, 0xF0F0F0F0u, 0, 0, 0, 0x0FFF0FFFu, 0, 0, 0, 0},
      {"eqv", {logic(kEqv, 3, 4, 5)}, 0, 0xFF00FF00u, 0xF0F0F0F0u, 0, 0, 0, 0xF00FF00Fu, 0, 0, 0, 0},
      {"cntlzw", {logic(kCntlzw, 3, 4, 0)}, 0, 0x00010000u, 0, 0, 0, 0, 15, 0, 0, 0, 0},
      {"cntlzw of zero", {logic(kCntlzw, 3, 4, 0)}, 0, 0, 0, 0, 0, 0, 32, 0, 0, 0, 0},
      {"extsb.", {logic(kExtsb, 3, 4, 0, true)}, 0, 0x1280, 0, 0, 0, 0, 0xFFFFFF80u, 0x80000000u, 0, 0, 0},
      {"extsh", {logic(kExtsh, 3, 4, 0)}, 0, 0x00017FFFu, 0, 0, 0, 0, 0x7FFF, 0, 0, 0, 0},
      // Shifts and rotates.
      {"slw", {logic(kSlw, 3, 4, 5)}, 0, 0x80000001u, 4, 0, 0, 0, 0x10u, 0, 0, 0, 0},
      {"slw by 32", {logic(kSlw, 3, 4, 5)}, 0, 1, 32, 0, 0, 0, 0, 0, 0, 0, 0},
      {"srw", {logic(kSrw, 3, 4, 5)}, 0, 0x80000000u, 31, 0, 0, 0, 1, 0, 0, 0, 0},
      {"srw by 63", {logic(kSrw, 3, 4, 5)}, 0, 0xFFFFFFFFu, 63, 0, 0, 0, 0, 0, 0, 0, 0},
      {"srawi. loses one bits", {logic(kSrawi, 3, 4, 4, true)},
       0, 0xFFFFFFF1u, 0, 0, 0, 0, 0xFFFFFFFFu, 0x80000000u, 1, 0, 0},
      {"srawi exact", {logic(kSrawi, 3, 4, 4)}, 0, 0xFFFFFFF0u, 0, 0, 1, 0, 0xFFFFFFFFu, 0, 0, 0, 0},
      {"srawi positive", {logic(kSrawi, 3, 4, 4)}, 0, 0x7FFFFFFFu, 0, 0, 1, 0, 0x07FFFFFFu, 0, 0, 0, 0},
      {"srawi by 0", {logic(kSrawi, 3, 4, 0)}, 0, 0x80000000u, 0, 0, 1, 0, 0x80000000u, 0, 0, 0, 0},
      {"sraw by 40", {logic(kSraw, 3, 4, 5)}, 0, 0x80000000u, 40, 0, 0, 0, 0xFFFFFFFFu, 0, 1, 0, 0},
      {"sraw by 31", {logic(kSraw, 3, 4, 5)}, 0, 0x40000000u, 31, 0, 1, 0, 0, 0, 0, 0, 0},
      {"rlwinm. extracts", {rotate(21, 3, 4, 8, 24, 31, true)}, 0, 0x12345678u, 0, 0, 0, 0, 0x12, 0x40000000u, 0, 0, 0},
      {"rlwinm with a wrapping mask", {rotate(21, 3, 4, 0, 28, 3)},
       0, 0xFFFFFFFFu, 0, 0, 0, 0, 0xF000000Fu, 0, 0, 0, 0},
      {"rlwimi inserts", {rotate(20, 3, 4, 16, 0, 15)}, 0x0000ABCDu, 0x00001234u, 0, 0, 0, 0, 0x1234ABCDu, 0, 0, 0, 0},
      {"rlwnm rotates by rB mod 32", {rotate(23, 3, 4, 5, 0, 31)}, 0, 0x80000001u, 33, 0, 0, 0, 3, 0, 0, 0, 0},
      // Compares: the whole CR afterwards.
      {"cmpw cr3 signed", {cmpw(3, 4, 5)}, 0, 0xFFFFFFFFu, 1, 0, 0, 0, 0, 0x00080000u, 0, 0, 0},
      {"cmplw cr3 unsigned", {cmplw(3, 4, 5)}, 0, 0xFFFFFFFFu, 1, 0, 0, 0, 0, 0x00040000u, 0, 0, 0},
      {"cmpwi equal with SO", {cmpwi(0, 4, -1)}, 0, 0xFFFFFFFFu, 0, 0, 0, 1, 0, 0x30000000u, 0, 1, 0},
      {"cmplwi cr7", {cmplwi(7, 4, 0xFFFF)}, 0, 0x10000u, 0, 0, 0, 0, 0, 0x00000004u, 0, 0, 0},
      // Condition and special registers.
      {"mfcr", {mfcr(3)}, 0, 0, 0, 0x12345678u, 0, 0, 0x12345678u, 0x12345678u, 0, 0, 0},
      {"mtcrf fields 0 and 7", {mtcrf(0x81, 4)}, 0, 0xABCDEF01u, 0, 0x12345678u, 0, 0, 0, 0xA2345671u, 0, 0, 0},
      {"mcrf", {mcrf(7, 1)}, 0, 0, 0, 0x12345678u, 0, 0, 0, 0x12345672u, 0, 0, 0},
      {"cror, crxor, crnor", {xl_form(31, 1, 2, 449), xl_form(1, 1, 1, 193), xl_form(4, 5, 6, 33)},
       0, 0, 0, 0x40000000u, 0, 0, 0, 0x08000001u, 0, 0, 0},
      {"mcrxr", {mcrxr(2)}, 0, 0, 0, 0, 1, 1, 0, 0x00A00000u, 0, 0, 0},
      {"mtxer and mfxer", {mtspr(kXer, 4), mfspr(3, kXer)}, 0, 0xA0000000u, 0, 0, 0, 0, 0xA0000000u, 0, 1, 1, 0},
      {"mtmsr and mfmsr", {mtmsr(4), mfmsr(3)}, 0, 0x00009032u, 0, 0, 0, 0, 0x00009032u, 0, 0, 0, 0},
      {"mttbl, mttbu and mftbu", {mtspr(284, 5), mtspr(285, 4), mftb(3, 269)},
       0, 0x12340000u, 0, 0, 0, 0, 0x12340000u, 0, 0, 0, 0},
      {"mtsprg3 and mfsprg3", {mtspr(275, 4), mfspr(3, 275)}, 0, 0xCAFEF00Du, 0, 0, 0, 0, 0xCAFEF00Du, 0, 0, 0, 0},
  };
  // Each case writes its words at 0x100 followed directly by b handler. Words an earlier, longer
  // case left past that branch are never reached.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stub stub(0x80000100u);
    stub.add(c.words).b_to(kHandler).write();
    g_handler_runs.clear();
    ctx.r[3] = c.r3;
    ctx.r[4] = c.r4;
    ctx.r[5] = c.r5;
    // All eight fields are written, so want_cr is the complete image after the words ran.
    cr_put(ctx, c.cr, 0xFF);
    ctx.xer_ca = c.ca;
    ctx.xer_so = c.so;
    // OV is cleared so that want_ov reflects only this case. SO comes from the case because it is
    // sticky.
    ctx.xer_ov = 0;
    run_vector_code(ctx, 0x80000100u);
    ASSERT_EQ(g_handler_runs.size(), 1u);
    // Results are read from ctx itself, so run_vector_code must have written the state back into
    // the caller's context.
    EXPECT_EQ(ctx.r[3], c.want_r3);
    EXPECT_EQ(cr_get(ctx), c.want_cr);
    EXPECT_EQ(ctx.xer_ca, c.want_ca);
    EXPECT_EQ(ctx.xer_so, c.want_so);
    EXPECT_EQ(ctx.xer_ov, c.want_ov);
  }
}

TEST_F(VectorCode, LoadsAndStores) {
  // The halfword at 0x4100 is 0x8001 and the byte at 0x4102 is 0x7F, which the signed and unsigned
  // loads below tell apart.
  mem_write32(0x80004100u, 0x80017F02u);
  mem_write32(0x80004104u, 0x11223344u);
  mem_write32(0x80004108u, 0xAABBCCDDu);
  mem_write32(0x8000410Cu, 0x01020304u);
  // 0x4160 to 0x41BF are set to 0xFF so that the 32 bytes dcbz clears are visibly bounded by 0xFF
  // bytes at 0x417F and 0x41A0.
  std::memset(g_ggfq_ram + 0x4160, 0xFF, 0x60);
  ctx.r[28] = 0x28282828u;
  ctx.r[29] = 0x29292929u;
  ctx.r[30] = 0x30303030u;
  ctx.r[31] = 0x31313131u;
  // f1's bit pattern, which stfd stores and lfd loads into f2.
  ctx.ps0[1] = u2d(0x0123456789ABCDEFull);

  using namespace ppc;
  Stub stub(0x80000100u);
  stub.load_address(4, 0x80004100u);
  // lha gives 0xFFFF8001 and lhz gives 0x00008001. lwzx reads r4 + r10 = 0x80004104.
  stub.add({lha(6, 0, 4), lhz(7, 0, 4), lbz(8, 2, 4), lwz(9, 4, 4), li(10, 4), lwzx(11, 4, 10)});
  // sth puts 0x3344 at 0x4114 and stb puts 0x44 at 0x4117. 0x4116 stays 0 from the cleared RAM, so
  // the word is 0x33440044.
  stub.add({stw(9, 0x10, 4), sth(9, 0x14, 4), stb(9, 0x17, 4)});
  // stwx uses the r4 that stwu just updated, so r7 lands at 0x80004124.
  stub.add({stwu(6, 0x20, 4), stwx(7, 4, 10)});  // r4 becomes 0x80004120
  // stmw fills 0x4130 to 0x413F. lmw reads from 0x4120 - 0x1C = 0x4104, and its fourth word at
  // 0x4110 is the value stw stored earlier.
  stub.add({stmw(28, 0x10, 4), lmw(28, -0x1C, 4)});
  stub.add({stfd(1, 0x20, 4), lfd(2, 0x20, 4)});
  // The effective address is 0x80004120 + 0x64 = 0x80004184. dcbz clears the 32-byte block
  // containing it, 0x4180 to 0x419F.
  stub.add({li(12, 0x64), dcbz(4, 12)});  // the block at 0x80004180
  stub.b_to(kHandler).write();
  run_vector_code(ctx, 0x80000100u);
  ASSERT_EQ(g_handler_runs.size(), 1u);

  EXPECT_EQ(ctx.r[6], 0xFFFF8001u);
  EXPECT_EQ(ctx.r[7], 0x00008001u);
  EXPECT_EQ(ctx.r[8], 0x7Fu);
  EXPECT_EQ(ctx.r[9], 0x11223344u);
  EXPECT_EQ(ctx.r[11], 0x11223344u);
  EXPECT_EQ(mem_read32(0x80004110u), 0x11223344u);
  EXPECT_EQ(mem_read32(0x80004114u), 0x33440044u);
  EXPECT_EQ(ctx.r[4], 0x80004120u);
  EXPECT_EQ(mem_read32(0x80004120u), 0xFFFF8001u);
  EXPECT_EQ(mem_read32(0x80004124u), 0x00008001u);
  EXPECT_EQ(mem_read32(0x80004130u), 0x28282828u);
  EXPECT_EQ(mem_read32(0x8000413Cu), 0x31313131u);
  EXPECT_EQ(ctx.r[28], 0x11223344u);
  EXPECT_EQ(ctx.r[29], 0xAABBCCDDu);
  EXPECT_EQ(ctx.r[30], 0x01020304u);
  EXPECT_EQ(ctx.r[31], 0x11223344u);
  EXPECT_EQ(mem_read64(0x80004140u), 0x0123456789ABCDEFull);
  EXPECT_EQ(d2u(ctx.ps0[2]), 0x0123456789ABCDEFull);
  EXPECT_EQ(mem_read8(0x8000417Fu), 0xFFu);
  for (uint32_t a = 0x80004180u; a < 0x800041A0u; a += 4) EXPECT_EQ(mem_read32(a), 0u) << std::hex << a;
  EXPECT_EQ(mem_read8(0x800041A0u), 0xFFu);
}

// ---- Stops ------------------------------------------------------------------------

TEST_F(VectorCode, InstructionBoundCountsEveryInterpretedWord) {
  // lis, ori, mtctr, `count` times bdnz to itself, b: count + 4 words.
  auto loop = [](uint32_t count) {
    Stub stub(0x80000100u);
    // A bc displacement of 0 is a bdnz to itself, executed count times, with the last one falling
    // through.
    stub.load_address(3, count).add(ppc::mtspr(ppc::kCtr, 3)).add(ppc::bc(16, 0, 0)).b_to(kHandler).write();
  };
  // 2 + 1 + 99996 + 1 = 100000 words, including the branch that leaves, which is still within the
  // bound.
  loop(100000 - 4);
  run_vector_code(ctx, 0x80000100u);
  EXPECT_EQ(g_handler_runs.size(), 1u);
  EXPECT_EQ(ctx.ctr, 0u);

  // One more bdnz makes 100001 words, so the run stops before reaching the handler.
  loop(100000 - 3);
  // EXPECT_EXIT runs the call in a child process, so the stop leaves this test's state unchanged.
  EXPECT_EXIT(run_vector_code(ctx, 0x80000100u), ::testing::ExitedWithCode(GGFQ_STOP_STATUS),
              Exactly("ggfq: vector code at 0x80000100 ran 100000 instructions without leaving for translated code\n"));
}

TEST_F(VectorCode, StopsWithOneLine) {
  // The word appears as eight uppercase hexadecimal digits. The address is always 0x80000104, the
  // second word of the stub.
  auto unsupported = [](const char* word) {
    return Exactly(std::string("ggfq: vector code at 0x80000100: instruction ") + word +
                   " at 0x80000104 is not one the runtime runs\n");
  };
  struct Case {
    const char* name;
    uint32_t word;  // at 0x104, after a sync
    ::testing::Matcher<const std::string&> message;
  };
  const Case cases[] = {
      {"fadd", 0xFC22182Au, unsupported("0xFC22182A")},
      {"sc", ppc::kSc, unsupported("0x44000002")},
      {"a zero word", 0, unsupported("0x00000000")},
      {"lwzu with rA = rD", ppc::lwzu(3, 4, 3), unsupported("0x84630004")},
      {"bdnzctr (invalid)", ppc::xl_form(16, 0, 0, 528), unsupported("0x4E000420")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stub stub(0x80000100u);
    // The isync at 0x100 runs first, so every case stops on the second word.
    stub.add(ppc::kIsync).add(c.word).b_to(kHandler).write();
    EXPECT_EXIT(run_vector_code(ctx, 0x80000100u), ::testing::ExitedWithCode(GGFQ_STOP_STATUS), c.message);
  }
  // A jump out of low memory to where no translated function starts: the
  // call's own stop, naming the target.
  Stub stub(0x80000100u);
  // The displacement 0x4F00 from 0x80000104 gives 0x80005004. Neither table entry starts there,
  // and the pattern is a regular expression because it is passed as a plain string.
  stub.add(ppc::kIsync).add(ppc::b(0x4F00)).write();
  EXPECT_EXIT(run_vector_code(ctx, 0x80000100u), ::testing::ExitedWithCode(GGFQ_STOP_STATUS), "^ggfq: .*0x80005004");
}

}  // namespace
