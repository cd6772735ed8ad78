// Loads and stores of one value: the displacement forms (primary opcodes
// 32-45, 48-55) and the indexed forms of primary opcode 31, with their update
// forms, plus the byte-reversed accesses, stfiwx and dcbz. Every access goes
// through the runtime's mem_read/mem_write functions.
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

// The statement of each load and store, by the primary opcode of its
// displacement form. `p` is the parenthesised address a load reads from, `a`
// the address argument of a store.
std::string load_statement(uint32_t op, uint32_t d, const std::string& p) {
  const std::string rD = gpr(d), n = std::to_string(d);
  switch (op) {
    case 32: case 33: return rD + " = mem_read32" + p + ";";                             // lwz lwzu
    case 34: case 35: return rD + " = mem_read8" + p + ";";                              // lbz lbzu
    case 40: case 41: return rD + " = mem_read16" + p + ";";                             // lhz lhzu
    case 42: case 43: return rD + " = uint32_t(int32_t(int16_t(mem_read16" + p + ")));";  // lha lhau
    case 48: case 49: return "ctx.ps0[" + n + "] = ctx.ps1[" + n + "] = double(u2f(mem_read32" + p + "));";  // lfs lfsu
    case 50: case 51: return "ctx.ps0[" + n + "] = u2d(mem_read64" + p + ");";           // lfd lfdu
    default: return {};
  }
}

std::string store_statement(uint32_t op, uint32_t s, const std::string& a) {
  const std::string rS = gpr(s), n = std::to_string(s);
  switch (op) {
    case 36: case 37: return "mem_write32(" + a + ", " + rS + ");";                       // stw stwu
    case 38: case 39: return "mem_write8(" + a + ", uint8_t(" + rS + "));";               // stb stbu
    case 44: case 45: return "mem_write16(" + a + ", uint16_t(" + rS + "));";             // sth sthu
    case 52: case 53: return "mem_write32(" + a + ", f2u(float(ctx.ps0[" + n + "])));";  // stfs stfsu
    case 54: case 55: return "mem_write64(" + a + ", d2u(ctx.ps0[" + n + "]));";         // stfd stfdu
    default: return {};
  }
}

bool is_update(uint32_t op) { return op & 1; }  // lwzu, stwu, ... are the odd opcodes
bool is_store(uint32_t op) { return (op >= 36 && op <= 39) || op == 44 || op == 45 || (op >= 52 && op <= 55); }

// One access of displacement-form opcode `op` at `address` (a parenthesised
// sum). The update forms compute the address once and write it back to rA.
bool emit_access(FunctionEmitter& e, uint32_t op, uint32_t w, const std::string& address) {
  const uint32_t d = field_d(w);
  const bool update = is_update(op);
  std::string statement = is_store(op) ? store_statement(op, d, update ? "ea_" : address)
                                       : load_statement(op, d, update ? "(ea_)" : address);
  if (statement.empty()) return false;
  if (update) {
    e.emit_line("{ uint32_t ea_ = " + address + "; " + statement + " " + gpr(field_a(w)) + " = ea_; }");
  } else {
    e.emit_line(statement);
  }
  return true;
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

}  // namespace

bool translate_load_store_displacement(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  const uint32_t op = opcd(w);
  const std::string& base = is_update(op) ? o.rA : o.rA0;  // update forms always use ctx.r[A]
  return emit_access(e, op, w, "(" + base + " + " + o.simm + ")");
}

bool translate_load_store_indexed(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  const std::string ex = "(" + o.rA0 + " + " + o.rB + ")";
  switch (xo(w)) {
    case 534: e.emit_line(o.rD + " = GGFQ_BSWAP32(mem_read32" + ex + ");"); return true;  // lwbrx
    case 790: e.emit_line(o.rD + " = GGFQ_BSWAP16(mem_read16" + ex + ");"); return true;  // lhbrx
    case 662: e.emit_line("mem_write32(" + ex + ", GGFQ_BSWAP32(" + o.rS + "));"); return true;  // stwbrx
    case 918: e.emit_line("mem_write16(" + ex + ", GGFQ_BSWAP16(uint16_t(" + o.rS + ")));"); return true;  // sthbrx
    case 983:  // stfiwx: the low word of the register's bit pattern
      e.emit("mem_write32(%s, uint32_t(d2u(ctx.ps0[%u])));", ex.c_str(), field_d(w));
      return true;
    case 1014:  // dcbz
      e.emit("{ uint32_t ea_ = %s & ~31u; for (int k_ = 0; k_ < 32; k_ += 4) mem_write32(ea_ + k_, 0); }", ex.c_str());
      return true;
    default:
      break;
  }
  const uint32_t op = displacement_equivalent(xo(w));
  if (op == 0) return false;
  const std::string& base = is_update(op) ? o.rA : o.rA0;
  return emit_access(e, op, w, "(" + base + " + " + o.rB + ")");
}

}  // namespace recomp
