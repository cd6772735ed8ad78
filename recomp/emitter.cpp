// Text helpers of the per-function emitter.
#include "recomp/emitter.h"

#include <cstdarg>
#include <cstdio>

#include "recomp/decode.h"

namespace recomp {

void FunctionEmitter::emit_line(std::string_view text) {
  text_.append("    ");
  text_.append(text);
  text_.push_back('\n');
}

void FunctionEmitter::emit(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof buffer) {
    emit_line(std::string_view(buffer, static_cast<size_t>(n)));
    return;
  }
  // Rare long statement: format again into a buffer of the right size.
  std::string long_text(static_cast<size_t>(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(long_text.data(), long_text.size(), format, args);
  va_end(args);
  long_text.resize(static_cast<size_t>(n));
  emit_line(long_text);
}

void FunctionEmitter::emit_unimplemented(uint32_t word) {
  stats.unimplemented_count++;
  stats.unimplemented_by_key[statistics_key(word)]++;
  emit("ggfq_unimplemented(ctx, 0x%08X, 0x%08X);", cia, word);
}

std::string FunctionEmitter::identifier(uint32_t address) const {
  return function_identifier(address, analysis.symbol_names);
}

}  // namespace recomp
