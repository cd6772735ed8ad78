// Families not translated yet: every word they would handle is unimplemented.
#include "recomp/families.h"

namespace recomp {

bool translate_paired(FunctionEmitter&, uint32_t) { return false; }
bool translate_cr_logical(FunctionEmitter&, uint32_t) { return false; }
bool translate_op31(FunctionEmitter&, uint32_t) { return false; }
bool translate_float(FunctionEmitter&, uint32_t) { return false; }
bool translate_load_store(FunctionEmitter&, uint32_t) { return false; }
bool translate_integer_immediate(FunctionEmitter&, uint32_t) { return false; }

}  // namespace recomp
