// The frame of one generated function and the primary-opcode dispatch.
#include "recomp/emit.h"

#include <algorithm>

#include "recomp/decode.h"
#include "recomp/families.h"
#include "recomp/word_reader.h"

namespace recomp {

namespace {

// The writer of `word` by its primary opcode, or nullptr when no family has a
// rule for it. Nothing is written while the families decide.
InstructionWriter choose_writer(uint32_t word) {
  switch (opcd(word)) {
    case 4: case 56: case 57: case 60: case 61:
      return choose_paired(word);
    case 16:
      return write_conditional_branch;
    case 17:
      return write_syscall;
    case 18:
      return write_branch;
    case 19:
      return choose_op19(word);
    case 31:
      return choose_op31(word);
    case 59: case 63:
      return choose_float(word);
    default:
      if (opcd(word) >= 32 && opcd(word) <= 55) return choose_load_store(word);
      return choose_integer_immediate(word);
  }
}

}  // namespace

void dispatch(FunctionEmitter& e, uint32_t word) {
  if (InstructionWriter write = choose_writer(word))
    write(e, word);
  else
    e.emit_unimplemented(word);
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
