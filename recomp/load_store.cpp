// Loads and stores of one value: the displacement forms (primary opcodes
// 32-45, 48-55) and the indexed forms of primary opcode 31, with their update
// forms, plus the byte-reversed accesses, stfiwx and dcbz. Every access goes
// through the runtime's mem_read/mem_write functions.
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

bool is_update(uint32_t op) { return op & 1; }  // lwzu, stwu, ... are the odd opcodes
bool is_store(uint32_t op) { return (op >= 36 && op <= 39) || op == 44 || op == 45 || (op >= 52 && op <= 55); }
bool is_access(uint32_t op) { return (op >= 32 && op <= 45) || (op >= 48 && op <= 55); }

// The statement of each load and store, by the primary opcode of its
// displacement form, for register `r`. A load reads from the parenthesised
// `address`; a store passes it as its first argument.
template <typename Address>
void append_statement(std::string& out, uint32_t op, uint32_t r, const Address& address) {
  const Reg R = gpr(r);
  switch (op) {
    case 32: case 33: append_format(out, "%s = mem_read32%s;", R, address); break;                      // lwz lwzu
    case 34: case 35: append_format(out, "%s = mem_read8%s;", R, address); break;                       // lbz lbzu
    case 40: case 41: append_format(out, "%s = mem_read16%s;", R, address); break;                      // lhz lhzu
    case 42: case 43:  // lha lhau
      append_format(out, "%s = uint32_t(int32_t(int16_t(mem_read16%s)));", R, address);
      break;
    case 48: case 49:  // lfs lfsu
      append_format(out, "ctx.ps0[%u] = ctx.ps1[%u] = double(u2f(mem_read32%s));", r, r, address);
      break;
    case 50: case 51: append_format(out, "ctx.ps0[%u] = u2d(mem_read64%s);", r, address); break;        // lfd lfdu
    case 36: case 37: append_format(out, "mem_write32(%s, %s);", address, R); break;                    // stw stwu
    case 38: case 39: append_format(out, "mem_write8(%s, uint8_t(%s));", address, R); break;            // stb stbu
    case 44: case 45: append_format(out, "mem_write16(%s, uint16_t(%s));", address, R); break;          // sth sthu
    case 52: case 53: append_format(out, "mem_write32(%s, f2u(float(ctx.ps0[%u])));", address, r); break;  // stfs stfsu
    case 54: case 55: append_format(out, "mem_write64(%s, d2u(ctx.ps0[%u]));", address, r); break;      // stfd stfdu
    default: break;
  }
}

// One access of displacement-form opcode `op` at base + offset. The update
// forms compute the address once and write it back to rA.
template <typename Offset>
void write_access(FunctionEmitter& e, uint32_t op, uint32_t w, Reg base, const Offset& offset) {
  const auto address = cat("(", base, " + ", offset, ")");
  std::string& out = e.out();
  out.append("    ");
  if (is_update(op)) {
    append_format(out, "{ uint32_t ea_ = %s; ", address);
    append_statement(out, op, field_d(w), is_store(op) ? "ea_" : "(ea_)");
    append_format(out, " %s = ea_; }", gpr(field_a(w)));
  } else {
    append_statement(out, op, field_d(w), address);
  }
  out.push_back('\n');
}

// Indexed forms that behave like a displacement form, by XO.
uint32_t displacement_equivalent(uint32_t x) {
  switch (x) {
    case 23: return 32;   // lwzx
    case 55: return 33;   // lwzux
    case 87: return 34;   // lbzx
    case 119: return 35;  // lbzux
    case 151: return 36;  // stwx
    case 183: return 37;  // stwux
    case 215: return 38;  // stbx
    case 247: return 39;  // stbux
    case 279: return 40;  // lhzx
    case 311: return 41;  // lhzux
    case 343: return 42;  // lhax
    case 375: return 43;  // lhaux
    case 407: return 44;  // sthx
    case 439: return 45;  // sthux
    case 535: return 48;  // lfsx
    case 567: return 49;  // lfsux
    case 599: return 50;  // lfdx
    case 631: return 51;  // lfdux
    case 663: return 52;  // stfsx
    case 695: return 53;  // stfsux
    case 727: return 54;  // stfdx
    case 759: return 55;  // stfdux
    default: return 0;
  }
}

void write_load_store_displacement(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  const uint32_t op = opcd(w);
  const Reg base = is_update(op) ? o.rA : o.rA0;  // update forms always use ctx.r[A]
  write_access(e, op, w, base, o.simm);
}

// The indexed forms with a statement of their own, by XO.
bool has_own_statement(uint32_t x) {
  return x == 534 || x == 790 || x == 662 || x == 918 || x == 983 || x == 1014;
}

void write_load_store_indexed(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  const auto ex = cat("(", o.rA0, " + ", o.rB, ")");
  switch (xo(w)) {
    case 534: e.line(o.rD, " = GGFQ_BSWAP32(mem_read32", ex, ");"); return;  // lwbrx
    case 790: e.line(o.rD, " = GGFQ_BSWAP16(mem_read16", ex, ");"); return;  // lhbrx
    case 662: e.line("mem_write32(", ex, ", GGFQ_BSWAP32(", o.rS, "));"); return;            // stwbrx
    case 918: e.line("mem_write16(", ex, ", GGFQ_BSWAP16(uint16_t(", o.rS, ")));"); return;  // sthbrx
    case 983:  // stfiwx: the low word of the register's bit pattern
      e.emit("mem_write32(%s, uint32_t(d2u(ctx.ps0[%u])));", ex, field_d(w));
      return;
    case 1014:  // dcbz
      e.emit("{ uint32_t ea_ = %s & ~31u; for (int k_ = 0; k_ < 32; k_ += 4) mem_write32(ea_ + k_, 0); }", ex);
      return;
    default:
      break;
  }
  const uint32_t op = displacement_equivalent(xo(w));
  const Reg base = is_update(op) ? o.rA : o.rA0;
  write_access(e, op, w, base, o.rB);
}

}  // namespace

InstructionWriter choose_load_store_displacement(uint32_t w) {
  return is_access(opcd(w)) ? write_load_store_displacement : nullptr;
}

InstructionWriter choose_load_store_indexed(uint32_t w) {
  const uint32_t x = xo(w);
  return has_own_statement(x) || displacement_equivalent(x) != 0 ? write_load_store_indexed : nullptr;
}

}  // namespace recomp
