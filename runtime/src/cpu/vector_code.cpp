// An interpreter for exception-vector stubs: the integer, load/store, branch
// and system instructions such stubs use, with the PowerPC's own results
// (CR0 on record forms, XER[CA], XER[OV] and the sticky SO on OE forms). The
// fields are decoded here: the runtime does not share the recompiler's code.
#include "runtime/src/cpu/vector_code.h"

#include <ggfq/recomp_hooks.h>

namespace ggfq {

namespace {

// Low-memory code: physical 0x100 up to the OS's handler table at 0x3000.
constexpr uint32_t kCodeAreaStart = 0x100, kCodeAreaEnd = 0x3000;
constexpr uint64_t kInstructionLimit = 100000;
constexpr uint32_t kSprTbl = 268, kSprTbu = 269;

bool in_code_area(uint32_t address) {
  if ((address & 0xC0000000u) == 0x40000000u) return false;  // not a mirror of RAM
  uint32_t physical = address & 0x3FFFFFFFu;
  return physical >= kCodeAreaStart && physical < kCodeAreaEnd;
}

// ---- Instruction fields (IBM bit numbering in the comments) -----------------

uint32_t opcd(uint32_t w) { return w >> 26; }
uint32_t field_d(uint32_t w) { return (w >> 21) & 31; }  // rD, rS, crbD, BO
uint32_t field_a(uint32_t w) { return (w >> 16) & 31; }  // rA, crbA, BI
uint32_t field_b(uint32_t w) { return (w >> 11) & 31; }  // rB, crbB, SH
uint32_t field_mb(uint32_t w) { return (w >> 6) & 31; }
uint32_t field_me(uint32_t w) { return (w >> 1) & 31; }
uint32_t crf_d(uint32_t w) { return (w >> 23) & 7; }
uint32_t crf_s(uint32_t w) { return (w >> 18) & 7; }
uint32_t crm(uint32_t w) { return (w >> 12) & 0xFF; }
uint32_t xo10(uint32_t w) { return (w >> 1) & 0x3FF; }
uint32_t xo9(uint32_t w) { return (w >> 1) & 0x1FF; }
uint32_t spr_number(uint32_t w) { return ((w >> 16) & 31) | (((w >> 11) & 31) << 5); }
uint32_t simm(uint32_t w) { return uint32_t(int32_t(int16_t(w & 0xFFFF))); }
uint32_t uimm(uint32_t w) { return w & 0xFFFF; }
bool rc_bit(uint32_t w) { return (w & 1) != 0; }
bool lk_bit(uint32_t w) { return (w & 1) != 0; }
bool aa_bit(uint32_t w) { return (w & 2) != 0; }
bool oe_bit(uint32_t w) { return (w & 0x400) != 0; }

// I-form and B-form displacements, sign-extended.
uint32_t li_field(uint32_t w) { return uint32_t(int32_t(w << 6) >> 6) & ~3u; }
uint32_t bd_field(uint32_t w) { return uint32_t(int32_t(int16_t(w & 0xFFFC))); }

// rlw*'s mask: ones from bit mb through bit me, wrapping round when mb > me.
uint32_t rotate_mask(uint32_t mb, uint32_t me) {
  uint32_t from_mb = 0xFFFFFFFFu >> mb;
  uint32_t to_me = 0xFFFFFFFFu << (31 - me);
  return mb <= me ? from_mb & to_me : from_mb | to_me;
}

// a + b + carry_in with the carry out of bit 0 and the signed overflow.
struct Sum {
  uint32_t value;
  uint32_t carry;
  uint32_t overflow;
};
Sum add3(uint32_t a, uint32_t b, uint32_t carry_in) {
  uint64_t wide = uint64_t(a) + b + carry_in;
  uint32_t value = uint32_t(wide);
  return {value, uint32_t(wide >> 32), ((a ^ value) & (b ^ value)) >> 31};
}

// How control goes on after one instruction.
enum class Flow {
  kNext,   // the word after it
  kMoved,  // the interpreter's address was set
  kLeft,   // translated code ran in place of the rest: the run is over
};

class VectorInterpreter {
 public:
  VectorInterpreter(PPCContext& ctx, uint32_t start) : ctx_(ctx), start_(start), pc_(start) {}

  void run() {
    for (uint64_t count = 0;; ++count) {
      if (count == kInstructionLimit) {
        ggfq_stop("vector code at 0x%08X ran 100000 instructions without leaving for translated code", start_);
      }
      uint32_t word = mem_read32(pc_);
      Flow flow = execute(word);
      if (flow == Flow::kLeft) return;
      if (flow == Flow::kNext) pc_ += 4;
    }
  }

 private:
  [[noreturn]] void unsupported(uint32_t word) {
    ggfq_stop("vector code at 0x%08X: instruction 0x%08X at 0x%08X is not one the runtime runs", start_, word, pc_);
  }

  uint32_t& r(uint32_t n) { return ctx_.r[n]; }
  uint32_t base(uint32_t w) { return field_a(w) ? ctx_.r[field_a(w)] : 0u; }  // (rA|0)

  void record(uint32_t w, uint32_t value) {
    if (rc_bit(w)) cr0_update(ctx_, value);
  }
  void set_overflow(uint32_t overflow) {
    ctx_.xer_ov = overflow;
    ctx_.xer_so |= overflow;
  }

  // Control moves to `target`. A call has set LR already: out of the code
  // area the callee returns here and the interpreter goes on after the call.
  Flow transfer(uint32_t target, bool call) {
    if (in_code_area(target)) {
      pc_ = target;
      return Flow::kMoved;
    }
    ggfq_call(ctx_, target);
    return call ? Flow::kNext : Flow::kLeft;
  }

  // BO's two tests: CTR (decremented first unless BO[2]) and the CR bit BI.
  bool branch_taken(uint32_t w) {
    uint32_t bo = field_d(w);
    bool ctr_ok = true;
    if (!(bo & 0x04)) {
      ctx_.ctr--;
      ctr_ok = (ctx_.ctr != 0) != ((bo & 0x02) != 0);
    }
    bool condition_ok = (bo & 0x10) || cr_bit(ctx_, field_a(w)) == ((bo >> 3) & 1);
    return ctr_ok && condition_ok;
  }

  Flow execute(uint32_t w) {
    switch (opcd(w)) {
      case 7: r(field_d(w)) = r(field_a(w)) * simm(w); return Flow::kNext;  // mulli (the low word either way)
      case 8: {  // subfic
        Sum s = add3(~r(field_a(w)), simm(w), 1);
        r(field_d(w)) = s.value;
        ctx_.xer_ca = s.carry;
        return Flow::kNext;
      }
      case 10: compare(w, false, r(field_a(w)), uimm(w)); return Flow::kNext;  // cmpli
      case 11: compare(w, true, r(field_a(w)), simm(w)); return Flow::kNext;   // cmpi
      case 12:    // addic
      case 13: {  // addic.
        Sum s = add3(r(field_a(w)), simm(w), 0);
        r(field_d(w)) = s.value;
        ctx_.xer_ca = s.carry;
        if (opcd(w) == 13) cr0_update(ctx_, s.value);
        return Flow::kNext;
      }
      case 14: r(field_d(w)) = base(w) + simm(w); return Flow::kNext;          // addi
      case 15: r(field_d(w)) = base(w) + (uimm(w) << 16); return Flow::kNext;  // addis
      case 16: {  // bc
        uint32_t target = (aa_bit(w) ? 0u : pc_) + bd_field(w);
        if (!branch_taken(w)) return Flow::kNext;
        if (lk_bit(w)) ctx_.lr = pc_ + 4;
        return transfer(target, lk_bit(w));
      }
      case 18: {  // b
        uint32_t target = (aa_bit(w) ? 0u : pc_) + li_field(w);
        if (lk_bit(w)) ctx_.lr = pc_ + 4;
        return transfer(target, lk_bit(w));
      }
      case 19: return execute_op19(w);
      case 20: {  // rlwimi
        uint32_t mask = rotate_mask(field_mb(w), field_me(w));
        uint32_t& a = r(field_a(w));
        a = (rotl32(r(field_d(w)), field_b(w)) & mask) | (a & ~mask);
        record(w, a);
        return Flow::kNext;
      }
      case 21:  // rlwinm
      case 23:  // rlwnm
      {
        uint32_t n = opcd(w) == 21 ? field_b(w) : r(field_b(w));
        uint32_t value = rotl32(r(field_d(w)), n) & rotate_mask(field_mb(w), field_me(w));
        r(field_a(w)) = value;
        record(w, value);
        return Flow::kNext;
      }
      case 24: r(field_a(w)) = r(field_d(w)) | uimm(w); return Flow::kNext;          // ori
      case 25: r(field_a(w)) = r(field_d(w)) | (uimm(w) << 16); return Flow::kNext;  // oris
      case 26: r(field_a(w)) = r(field_d(w)) ^ uimm(w); return Flow::kNext;          // xori
      case 27: r(field_a(w)) = r(field_d(w)) ^ (uimm(w) << 16); return Flow::kNext;  // xoris
      case 28:  // andi.
      case 29:  // andis.
      {
        uint32_t value = r(field_d(w)) & (opcd(w) == 28 ? uimm(w) : uimm(w) << 16);
        r(field_a(w)) = value;
        cr0_update(ctx_, value);
        return Flow::kNext;
      }
      case 31: return execute_op31(w);
      case 46:  // lmw
      case 47:  // stmw
      {
        uint32_t address = base(w) + simm(w);
        for (uint32_t n = field_d(w); n < 32; n++, address += 4) {
          if (opcd(w) == 46) {
            r(n) = mem_read32(address);
          } else {
            mem_write32(address, r(n));
          }
        }
        return Flow::kNext;
      }
      default:
        if (is_load_store(opcd(w))) return load_store(w, opcd(w), simm(w));
        unsupported(w);
    }
  }

  void compare(uint32_t w, bool is_signed, uint32_t a, uint32_t b) {
    bool lt = is_signed ? int32_t(a) < int32_t(b) : a < b;
    bool gt = is_signed ? int32_t(a) > int32_t(b) : a > b;
    cr_set_cmp(ctx_, crf_d(w), lt, gt, a == b);
  }

  Flow execute_op19(uint32_t w) {
    switch (xo10(w)) {
      case 0: ctx_.cr[crf_d(w)] = ctx_.cr[crf_s(w)]; return Flow::kNext;  // mcrf
      case 16: {  // bclr
        uint32_t target = ctx_.lr & ~3u;
        if (!branch_taken(w)) return Flow::kNext;
        if (lk_bit(w)) ctx_.lr = pc_ + 4;
        return transfer(target, lk_bit(w));
      }
      case 528: {  // bcctr (decrementing CTR is an invalid form)
        if (!(field_d(w) & 0x04)) unsupported(w);
        uint32_t target = ctx_.ctr & ~3u;
        if (!branch_taken(w)) return Flow::kNext;
        if (lk_bit(w)) ctx_.lr = pc_ + 4;
        return transfer(target, lk_bit(w));
      }
      case 50:  // rfi
        ctx_.msr = ctx_.srr1;
        return transfer(ctx_.srr0 & ~3u, false);
      case 150: return Flow::kNext;  // isync
      default: break;
    }
    // The CR logical operations: crbD <- crbA op crbB.
    uint32_t a = cr_bit(ctx_, field_a(w)), b = cr_bit(ctx_, field_b(w)), value;
    switch (xo10(w)) {
      case 33: value = ~(a | b); break;   // crnor
      case 129: value = a & ~b; break;    // crandc
      case 193: value = a ^ b; break;     // crxor
      case 225: value = ~(a & b); break;  // crnand
      case 257: value = a & b; break;     // crand
      case 289: value = ~(a ^ b); break;  // creqv
      case 417: value = a | ~b; break;    // crorc
      case 449: value = a | b; break;     // cror
      default: unsupported(w);
    }
    cr_set_bit(ctx_, field_d(w), value & 1);
    return Flow::kNext;
  }

  Flow execute_op31(uint32_t w) {
    const uint32_t d = field_d(w), a = field_a(w), b = field_b(w);
    switch (xo10(w)) {
      case 0: compare(w, true, r(a), r(b)); return Flow::kNext;    // cmp
      case 32: compare(w, false, r(a), r(b)); return Flow::kNext;  // cmpl
      // Logical, shifts and extensions: rA <- f(rS, rB).
      case 28: return logical(w, r(d) & r(b));      // and
      case 60: return logical(w, r(d) & ~r(b));     // andc
      case 444: return logical(w, r(d) | r(b));     // or
      case 412: return logical(w, r(d) | ~r(b));    // orc
      case 316: return logical(w, r(d) ^ r(b));     // xor
      case 124: return logical(w, ~(r(d) | r(b)));  // nor
      case 476: return logical(w, ~(r(d) & r(b)));  // nand
      case 284: return logical(w, ~(r(d) ^ r(b)));  // eqv
      case 24: {  // slw
        uint32_t n = r(b) & 63;
        return logical(w, n < 32 ? r(d) << n : 0u);
      }
      case 536: {  // srw
        uint32_t n = r(b) & 63;
        return logical(w, n < 32 ? r(d) >> n : 0u);
      }
      case 792: return shift_right_algebraic(w, r(b) & 63);  // sraw
      case 824: return shift_right_algebraic(w, b);          // srawi
      case 26: return logical(w, cntlzw(r(d)));              // cntlzw
      case 954: return logical(w, uint32_t(int32_t(int8_t(r(d) & 0xFF))));     // extsb
      case 922: return logical(w, uint32_t(int32_t(int16_t(r(d) & 0xFFFF))));  // extsh
      // Condition and special registers.
      case 19: r(d) = cr_get(ctx_); return Flow::kNext;      // mfcr
      case 144: cr_put(ctx_, r(d), crm(w)); return Flow::kNext;  // mtcrf
      case 512:  // mcrxr
        ctx_.cr[crf_d(w)] = uint8_t((ctx_.xer_so << 3) | (ctx_.xer_ov << 2) | (ctx_.xer_ca << 1));
        ctx_.xer_so = ctx_.xer_ov = ctx_.xer_ca = 0;
        return Flow::kNext;
      case 83: r(d) = ctx_.msr; return Flow::kNext;   // mfmsr
      case 146: ctx_.msr = r(d); return Flow::kNext;  // mtmsr
      case 339: r(d) = ggfq_mfspr(ctx_, spr_number(w)); return Flow::kNext;  // mfspr
      case 467: ggfq_mtspr(ctx_, spr_number(w), r(d)); return Flow::kNext;   // mtspr
      case 371:  // mftb
        if (spr_number(w) == kSprTbl) r(d) = uint32_t(ggfq_timebase());
        else if (spr_number(w) == kSprTbu) r(d) = uint32_t(ggfq_timebase() >> 32);
        else unsupported(w);
        return Flow::kNext;
      // Memory order and caches: nothing to do but dcbz's zeroing.
      case 598:  // sync
      case 854:  // eieio
      case 86:   // dcbf
      case 54:   // dcbst
      case 470:  // dcbi
      case 982:  // icbi
        return Flow::kNext;
      case 1014: {  // dcbz
        uint32_t block = (base(w) + r(b)) & ~31u;
        for (uint32_t offset = 0; offset < 32; offset += 4) mem_write32(block + offset, 0);
        return Flow::kNext;
      }
      default: break;
    }
    // Indexed loads and stores: XO = 23 + 32 * (the D-form opcode - 32).
    uint32_t x = xo10(w);
    if (x % 32 == 23 && x < 23 + 32 * 32) {
      uint32_t op = 32 + (x - 23) / 32;
      if (is_load_store(op) && !rc_bit(w)) return load_store(w, op, r(b));
    }
    return arithmetic(w);
  }

  Flow logical(uint32_t w, uint32_t value) {
    r(field_a(w)) = value;
    record(w, value);
    return Flow::kNext;
  }

  // sraw/srawi: CA is set when rS is negative and a one bit is shifted out.
  Flow shift_right_algebraic(uint32_t w, uint32_t n) {
    int32_t s = int32_t(r(field_d(w)));
    uint32_t value = uint32_t(n < 32 ? s >> n : s >> 31);
    uint32_t lost = n < 32 ? uint32_t(s) & ((1u << n) - 1) : uint32_t(s);
    ctx_.xer_ca = s < 0 && lost != 0;
    return logical(w, value);
  }

  // The XO-form arithmetic: rD <- f(rA, rB); OE = 1 also sets XER[OV] and SO.
  Flow arithmetic(uint32_t w) {
    const uint32_t a = r(field_a(w)), b = r(field_b(w));
    uint32_t value, overflow = 0;
    switch (xo9(w)) {
      case 266:  // add
      case 10:   // addc
      case 138:  // adde
      case 40:   // subf
      case 8:    // subfc
      case 136:  // subfe
      case 104:  // neg
      {
        uint32_t x = xo9(w);
        bool subtract = x == 40 || x == 8 || x == 136 || x == 104;
        uint32_t carry_in = (x == 138 || x == 136) ? ctx_.xer_ca : (subtract ? 1u : 0u);
        Sum s = add3(subtract ? ~a : a, x == 104 ? 0u : b, carry_in);
        if (x == 10 || x == 138 || x == 8 || x == 136) ctx_.xer_ca = s.carry;
        value = s.value;
        overflow = s.overflow;
        break;
      }
      case 235: {  // mullw
        int64_t product = int64_t(int32_t(a)) * int32_t(b);
        value = uint32_t(product);
        overflow = product != int64_t(int32_t(value));
        break;
      }
      case 491: {  // divw (the Gekko's result for the undefined cases)
        int32_t sa = int32_t(a), sb = int32_t(b);
        overflow = sb == 0 || (sa == INT32_MIN && sb == -1);
        value = overflow ? (sa < 0 ? 0xFFFFFFFFu : 0u) : uint32_t(sa / sb);
        break;
      }
      case 459:  // divwu
        overflow = b == 0;
        value = overflow ? 0u : a / b;
        break;
      default: unsupported(w);
    }
    r(field_d(w)) = value;
    if (oe_bit(w)) set_overflow(overflow);
    record(w, value);
    return Flow::kNext;
  }

  // The D-form loads and stores from lwz (32) to stfdu (55) that stubs use;
  // odd opcodes update rA with the address.
  static bool is_load_store(uint32_t op) {
    return (op >= 32 && op <= 45) || op == 50 || op == 51 || op == 54 || op == 55;
  }

  Flow load_store(uint32_t w, uint32_t op, uint32_t offset) {
    const uint32_t d = field_d(w), a = field_a(w);
    bool update = (op & 1) != 0;
    bool is_load = op <= 35 || (op >= 40 && op <= 43) || op == 50 || op == 51;
    // An update form needs rA, and a load's target must not be rA.
    if (update && (a == 0 || (is_load && op < 50 && a == d))) unsupported(w);
    uint32_t address = base(w) + offset;
    switch (op & ~1u) {
      case 32: r(d) = mem_read32(address); break;                                      // lwz
      case 34: r(d) = mem_read8(address); break;                                       // lbz
      case 36: mem_write32(address, r(d)); break;                                      // stw
      case 38: mem_write8(address, uint8_t(r(d))); break;                              // stb
      case 40: r(d) = mem_read16(address); break;                                      // lhz
      case 42: r(d) = uint32_t(int32_t(int16_t(uint16_t(mem_read16(address))))); break;  // lha
      case 44: mem_write16(address, uint16_t(r(d))); break;                            // sth
      case 50: ctx_.ps0[d] = u2d(mem_read64(address)); break;                          // lfd
      case 54: mem_write64(address, d2u(ctx_.ps0[d])); break;                          // stfd
      default: unsupported(w);
    }
    if (update) r(a) = address;
    return Flow::kNext;
  }

  PPCContext& ctx_;
  uint32_t start_;
  uint32_t pc_;
};

}  // namespace

void run_vector_code(PPCContext& ctx, uint32_t address) { VectorInterpreter(ctx, address).run(); }

}  // namespace ggfq
