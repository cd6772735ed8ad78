// Rotate-and-mask instructions (rlwimi, rlwinm, rlwnm) with the PowerPC
// MASK(MB, ME), written as eight hexadecimal digits.
#include "recomp/decode.h"
#include "recomp/family_operands.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

// Ones from bit MB through bit ME (bit 0 = most significant), wrapping
// around when MB > ME.
uint32_t rotate_mask(uint32_t mb, uint32_t me) {
  uint32_t from_mb = 0xFFFFFFFFu >> mb;
  uint32_t to_me = me == 31 ? 0xFFFFFFFFu : 0xFFFFFFFFu << (31 - me);
  return mb <= me ? from_mb & to_me : from_mb | to_me;
}

void write_int_rotate(FunctionEmitter& e, uint32_t w) {
  const IntOperands o(w);
  const uint32_t m = rotate_mask(mb(w), me(w));
  const Reg a = o.rA, s = o.rS;
  switch (opcd(w)) {
    case 20:  // rlwimi
      e.emit("%s = (rotl32(%s, %u) & 0x%08Xu) | (%s & 0x%08Xu);", a, s, sh(w), m, a, ~m);
      break;
    case 21:  // rlwinm
      e.emit("%s = rotl32(%s, %u) & 0x%08Xu;", a, s, sh(w), m);
      break;
    case 23:  // rlwnm
      e.emit("%s = rotl32(%s, %s & 31) & 0x%08Xu;", a, s, o.rB, m);
      break;
    default:
      return;
  }
  emit_cr0(e, w, o.rA);
}

}  // namespace

InstructionWriter choose_int_rotate(uint32_t w) {
  return opcd(w) == 20 || opcd(w) == 21 || opcd(w) == 23 ? write_int_rotate : nullptr;
}

}  // namespace recomp
