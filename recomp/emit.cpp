// The frame of one generated function and the primary-opcode dispatch.
#include "recomp/emit.h"

#include <algorithm>

#include "recomp/decode.h"
#include "recomp/families.h"
#include "recomp/word_reader.h"

namespace recomp {

void dispatch(FunctionEmitter& e, uint32_t word) {
  bool done = false;
  switch (opcd(word)) {
    case 4: case 56: case 57: case 60: case 61:
      done = translate_paired(e, word);
      break;
    case 16:
      done = translate_conditional_branch(e, word);
      break;
    case 17:
      done = translate_syscall(e, word);
      break;
    case 18:
      done = translate_branch(e, word);
      break;
    case 19:
      done = translate_op19(e, word);
      break;
    case 31:
      done = translate_op31(e, word);
      break;
    case 59: case 63:
      done = translate_float(e, word);
      break;
    default:
      if (opcd(word) >= 32 && opcd(word) <= 55)
        done = translate_load_store(e, word);
      else
        done = translate_integer_immediate(e, word);
      break;
  }
  if (!done) e.emit_unimplemented(word);
}

void write_function(FunctionEmitter& e, bool comments) {
  const FunctionInfo& f = e.function;
  // Room for a typical statement per word (plus its comment) up front.
  uint64_t word_count = (uint64_t(f.end) - f.start + 3) / 4;
  e.reserve(static_cast<size_t>(std::min<uint64_t>(word_count * (comments ? 96 : 56) + 128, 4u << 20)));
  std::string& out = e.out();
  append_format(out, "void %s(PPCContext& ctx) {", e.identifier(f.start));
  if (!f.name.empty()) append_format(out, " // %s", LineCommentText{f.name});
  out.push_back('\n');
  e.emit("GGFQ_HOOK(0x%08X);", f.start);

  WordReader words(e.dol);
  auto label = f.labels.begin();
  for (uint64_t at = f.start; at < f.end; at += 4) {
    uint32_t cia = static_cast<uint32_t>(at);
    e.cia = cia;
    uint32_t w;
    if (!words.read(cia, w)) w = 0;
    e.stats.instruction_count++;
    while (label != f.labels.end() && *label < cia) ++label;
    if (label != f.labels.end() && *label == cia) append_format(out, "L_%08X:\n", cia);
    if (comments) append_format(out, "    // %08X: %08X %s\n", cia, w, primary_mnemonic(w));
    dispatch(e, w);
    e.drain_if_full();
  }
  if (e.analysis.is_function_start(f.end)) e.line(e.identifier(f.end), "(ctx);");
  out.append("}\n\n");
}

std::string emit_function(FunctionEmitter& e, bool comments) {
  write_function(e, comments);
  return e.take_text();
}

}  // namespace recomp
