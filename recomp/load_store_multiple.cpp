// Load and store multiple: registers D through 31 from or to consecutive words.
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

void write_load_store_multiple(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  const auto ea = cat("(", o.rA0, " + ", o.simm, ")");
  switch (opcd(w)) {
    case 46:  // lmw
      e.emit("{ uint32_t ea_ = %s; for (int k_ = %u; k_ < 32; k_++, ea_ += 4) ctx.r[k_] = mem_read32(ea_); }",
             ea, field_d(w));
      break;
    case 47:  // stmw
      e.emit("{ uint32_t ea_ = %s; for (int k_ = %u; k_ < 32; k_++, ea_ += 4) mem_write32(ea_, ctx.r[k_]); }",
             ea, field_d(w));
      break;
    default:
      break;
  }
}

}  // namespace

InstructionWriter choose_load_store_multiple(uint32_t w) {
  return opcd(w) == 46 || opcd(w) == 47 ? write_load_store_multiple : nullptr;
}

}  // namespace recomp
