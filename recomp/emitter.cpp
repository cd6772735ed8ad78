// The unimplemented-word path of the per-function emitter.
#include "recomp/emitter.h"

#include "recomp/decode.h"

namespace recomp {

void FunctionEmitter::emit_unimplemented(uint32_t word) {
  stats.unimplemented_count++;
  stats.unimplemented_by_key[statistics_key(word)]++;
  emit("ggfq_unimplemented(ctx, 0x%08X, 0x%08X);", cia, word);
}

}  // namespace recomp
