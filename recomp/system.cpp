// Traps (ignored: the game never relies on them) and the cache, TLB and
// synchronisation instructions, which have nothing to do on a PC.
#include "recomp/decode.h"
#include "recomp/family_parts.h"

namespace recomp {

bool translate_trap_immediate(FunctionEmitter& e, uint32_t w) {
  if (opcd(w) != 3) return false;
  e.emit_line("/* twi: trap ignored */");
  return true;
}

bool translate_system_x(FunctionEmitter& e, uint32_t w) {
  switch (xo(w)) {
    case 4:  // tw
      e.emit_line("/* tw: trap ignored */");
      return true;
    case 54:   // dcbst
    case 86:   // dcbf
    case 246:  // dcbtst
    case 278:  // dcbt
    case 306:  // tlbie
    case 370:  // tlbia
    case 470:  // dcbi
    case 566:  // tlbsync
    case 598:  // sync
    case 854:  // eieio
    case 982:  // icbi
      e.emit_line("/* cache/sync op: no-op on PC */");
      return true;
    default:
      return false;
  }
}

}  // namespace recomp
