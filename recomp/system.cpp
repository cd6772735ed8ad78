// Traps (ignored: the game never relies on them) and the cache, TLB and
// synchronisation instructions. Those that order memory for the console's
// devices (sync, eieio, the data-cache block flushes and invalidations,
// icbi) become the runtime's compiler barrier GGFQ_SYNC, so that RAM the
// runtime writes (DMA) is seen after them; the touch hints and the TLB
// instructions have nothing to do on a PC.
#include "recomp/decode.h"
#include "recomp/family_parts.h"

namespace recomp {

namespace {

void write_trap_immediate(FunctionEmitter& e, uint32_t) { e.emit_line("/* twi: trap ignored */"); }
void write_trap(FunctionEmitter& e, uint32_t) { e.emit_line("/* tw: trap ignored */"); }
void write_cache_op(FunctionEmitter& e, uint32_t) { e.emit_line("/* cache/sync op: no-op on PC */"); }
void write_barrier(FunctionEmitter& e, uint32_t) { e.emit_line("GGFQ_SYNC();"); }

}  // namespace

InstructionWriter choose_trap_immediate(uint32_t w) { return opcd(w) == 3 ? write_trap_immediate : nullptr; }

InstructionWriter choose_system_x(uint32_t w) {
  switch (xo(w)) {
    case 4:  // tw
      return write_trap;
    case 246:  // dcbtst
    case 278:  // dcbt
    case 306:  // tlbie
    case 370:  // tlbia
    case 566:  // tlbsync
      return write_cache_op;
    case 54:   // dcbst
    case 86:   // dcbf
    case 470:  // dcbi
    case 598:  // sync
    case 854:  // eieio
    case 982:  // icbi
      return write_barrier;
    default:
      return nullptr;
  }
}

}  // namespace recomp
