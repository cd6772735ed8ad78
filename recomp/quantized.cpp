// Gekko quantized loads and stores (psq_l, psq_lu, psq_st, psq_stu and their
// indexed forms) and dcbz_l. The conversion itself is the runtime's
// psq_load/psq_store, driven by the GQR the instruction names.
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

void write_quantized(FunctionEmitter& e, uint32_t w) {
  // Handles the displacement forms. The W bit and the GQR index i are passed through to the
  // runtime call unchanged.
  const IntOperands o(w);
  // The displacement is written as a hex literal. If psq_d yields a negative value, for example
  // -8, the cast makes it 0xFFFFFFF8u, and the generated 32-bit addition wraps to subtract 8.
  const HexU qimm{uint32_t(psq_d(w))};
  const uint32_t f = field_d(w), wbit = psq_w(w), i = psq_i(w);
  const Reg a = o.rA;
  switch (opcd(w)) {
    case 56:  // psq_l
      // The plain forms use rA0, which is the literal 0u when A is 0. The update forms use rA and
      // store the address back into rA after the access.
      e.emit("psq_load(ctx, %u, %s + %s, %u, %u);", f, o.rA0, qimm, wbit, i);
      break;
    case 57:  // psq_lu
      // ea_ is computed once, so rA receives exactly the address that psq_load used.
      e.emit("{ uint32_t ea_ = %s + %s; psq_load(ctx, %u, ea_, %u, %u); %s = ea_; }", a, qimm, f, wbit, i, a);
      break;
    case 60:  // psq_st
      e.emit("psq_store(ctx, %u, %s + %s, %u, %u);", f, o.rA0, qimm, wbit, i);
      break;
    case 61:  // psq_stu
      e.emit("{ uint32_t ea_ = %s + %s; psq_store(ctx, %u, ea_, %u, %u); %s = ea_; }", a, qimm, f, wbit, i, a);
      break;
    default:
      break;
  }
}

void write_quantized_indexed(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  const uint32_t f = field_d(w), wbit = psqx_w(w), i = psqx_i(w);
  const Reg a = o.rA;
  const Reg b = o.rB;
  // Dispatches on the 6-bit XO. The W bit and i come from the indexed-form fields psqx_w and
  // psqx_i.
  switch (xo6(w)) {
    case 6:  // psq_lx
      e.emit("psq_load(ctx, %u, %s + %s, %u, %u);", f, o.rA0, b, wbit, i);
      break;
    case 7:  // psq_stx
      e.emit("psq_store(ctx, %u, %s + %s, %u, %u);", f, o.rA0, b, wbit, i);
      break;
    case 38:  // psq_lux
      e.emit("{ uint32_t ea_ = %s + %s; psq_load(ctx, %u, ea_, %u, %u); %s = ea_; }", a, b, f, wbit, i, a);
      break;
    case 39:  // psq_stux
      e.emit("{ uint32_t ea_ = %s + %s; psq_store(ctx, %u, ea_, %u, %u); %s = ea_; }", a, b, f, wbit, i, a);
      break;
    default:
      break;
  }
}

void write_dcbz_l(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  // Aligns the address down to 32 bytes and writes eight zero words. For example, 0x80001234
  // becomes 0x80001220, which clears 0x80001220 through 0x8000123F.
  e.emit("{ uint32_t ea_ = (%s + %s) & ~31u; for (int k_ = 0; k_ < 32; k_ += 4) mem_write32(ea_ + k_, 0); }",
         o.rA0, o.rB);
}

}  // namespace

InstructionWriter choose_quantized(uint32_t w) {
  switch (opcd(w)) {
    case 56: case 57: case 60: case 61:
      return write_quantized;
    default:
      return nullptr;
  }
}

InstructionWriter choose_quantized_indexed(uint32_t w) {
  switch (xo6(w)) {
    case 6: case 7: case 38: case 39:
      return write_quantized_indexed;
    default:
      return nullptr;
  }
}

// Chosen by the 10-bit XO 1014 alone.
InstructionWriter choose_dcbz_l(uint32_t w) { return xo(w) == 1014 ? write_dcbz_l : nullptr; }

}  // namespace recomp
