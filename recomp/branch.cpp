// Branches, returns, indirect jumps through LR and CTR, sc, rfi and isync.
#include <vector>

#include "recomp/decode.h"
#include "recomp/emit.h"
#include "recomp/families.h"

namespace recomp {

namespace {

// Local jumps stay on the function's word grid; anything else leaves it.
bool inside_function(const FunctionInfo& f, uint32_t target) {
  return target >= f.start && target < f.end && (target - f.start) % 4 == 0;
}

bool decrements_ctr(uint32_t w) { return (bo(w) & 0x04) == 0; }

// The condition text of branch_condition, written into the line directly.
struct BranchCondition {
  uint32_t word;
  bool allow_ctr;

  bool has_ctr_part() const { return allow_ctr && (bo(word) & 0x04) == 0; }
  bool has_cr_part() const { return (bo(word) & 0x10) == 0; }
  bool always() const { return !has_ctr_part() && !has_cr_part(); }

  void append_to(std::string& out) const {
    const uint32_t options = bo(word);
    const char* ctr_part = (options & 0x02) ? "ctx.ctr == 0" : "ctx.ctr != 0";
    if (has_ctr_part() && has_cr_part()) {
      append_format(out, "(%s) && ", ctr_part);
    } else if (has_ctr_part()) {
      out.append(ctr_part);
      return;
    } else if (!has_cr_part()) {
      out.append("true");
      return;
    }
    append_format(out, "%scr_bit(ctx, %u)", (options & 0x08) ? "" : "!", bi(word));
  }
};

// Every target once, in table order. The targets lie on the function's word
// grid (discovery keeps no others).
void emit_jump_table(FunctionEmitter& e, const JumpTargets& targets) {
  e.emit_line("switch (ctx.ctr) {");
  std::vector<bool>& written = e.word_flags();
  for (uint32_t target : targets) {
    size_t word = (target - e.function.start) / 4;
    if (written[word]) continue;
    written[word] = true;
    e.emit("case 0x%08Xu: goto L_%08X;", target, target);
  }
  for (uint32_t target : targets) written[(target - e.function.start) / 4] = false;
  e.emit_line("}");
}

// bl $+4 and bcl 20,31,$+4 only read their own address into LR (PIC code
// does this). The next word is a function start that the fall-through call
// runs anyway; a call to it as well would run the rest of the function twice.
// Such a branch becomes the LR line alone.
bool emit_lr_only(FunctionEmitter& e, uint32_t word) {
  bool next_word = lk_bit(word) && (opcd(word) == 18 || branch_always(word)) &&
                   branch_target(word, e.cia) == e.cia + 4 && e.analysis.is_function_start(e.cia + 4);
  if (next_word) e.emit("ctx.lr = 0x%08X;", e.cia + 4);
  return next_word;
}

void write_bclr(FunctionEmitter& e, uint32_t w) {
  if (decrements_ctr(w)) e.emit_line("ctx.ctr--;");
  const BranchCondition c{w, true};
  if (lk_bit(w))
    e.emit("if (%s) { uint32_t t_ = ctx.lr; ctx.lr = 0x%08X; ggfq_call(ctx, t_); }", c, e.cia + 4);
  else if (c.always())
    e.emit_line("return;");
  else
    e.emit("if (%s) return;", c);
}

void write_bcctr(FunctionEmitter& e, uint32_t w) {
  e.emit("if (%s) {", BranchCondition{w, false});
  if (lk_bit(w)) {
    e.emit("ctx.lr = 0x%08X;", e.cia + 4);
    e.emit_line("ggfq_call(ctx, ctx.ctr);");
  } else {
    auto table = e.function.jump_tables.find(e.cia);
    if (table != e.function.jump_tables.end()) emit_jump_table(e, table->second);
    e.emit_line("ggfq_call(ctx, ctx.ctr); return;");
  }
  e.emit_line("}");
}

// rfi and isync order memory like sync: the runtime's compiler barrier.
void write_rfi(FunctionEmitter& e, uint32_t) {
  e.emit_line("GGFQ_SYNC();");
  e.emit_line("ctx.msr = ctx.srr1;");
  e.emit_line("if (ctx.srr0 == ctx.lr) return;");
  e.emit_line("ggfq_call(ctx, ctx.srr0); return;");
}

void write_isync(FunctionEmitter& e, uint32_t) { e.emit_line("GGFQ_SYNC();"); }

}  // namespace

std::string branch_condition(uint32_t word, bool allow_ctr) { return to_text(BranchCondition{word, allow_ctr}); }

void emit_branch(FunctionEmitter& e, uint32_t cia, uint32_t target, bool link, uint32_t return_address) {
  if (link) {
    e.emit("ctx.lr = 0x%08X;", return_address);
    if (e.analysis.is_function_start(target))
      e.line(e.identifier(target), "(ctx);");
    else
      e.emit("ggfq_call(ctx, 0x%08X);", target);
    return;
  }
  if (inside_function(e.function, target)) {
    if (target <= cia) e.emit_line("GGFQ_POLL();");
    e.emit("goto L_%08X;", target);
    return;
  }
  if (e.analysis.is_function_start(target))
    e.line(e.identifier(target), "(ctx); return;");
  else
    e.emit("ggfq_call(ctx, 0x%08X); return;", target);
}

void write_branch(FunctionEmitter& e, uint32_t word) {
  if (emit_lr_only(e, word)) return;
  emit_branch(e, e.cia, branch_target(word, e.cia), lk_bit(word), e.cia + 4);
}

void write_conditional_branch(FunctionEmitter& e, uint32_t word) {
  if (emit_lr_only(e, word)) return;
  if (decrements_ctr(word)) e.emit_line("ctx.ctr--;");
  e.emit("if (%s) {", BranchCondition{word, true});
  emit_branch(e, e.cia, branch_target(word, e.cia), lk_bit(word), e.cia + 4);
  e.emit_line("}");
}

void write_syscall(FunctionEmitter& e, uint32_t) { e.emit("ggfq_syscall(ctx, 0x%08X);", e.cia); }

InstructionWriter choose_op19(uint32_t word) {
  switch (xo(word)) {
    case 16: return write_bclr;
    case 528: return write_bcctr;
    case 50: return write_rfi;
    case 150: return write_isync;
    default: return choose_cr_logical(word);
  }
}

}  // namespace recomp
