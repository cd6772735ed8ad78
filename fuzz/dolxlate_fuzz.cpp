// Arbitrary bytes as a DOL: discovery and emission of every function, with
// the invariants the output writer relies on.
#include <cstdint>
#include <string>
#include <vector>

#include "disc/dol.h"
#include "recomp/analysis.h"
#include "recomp/emit.h"
#include "recomp/emitter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gc::DolImage dol;
  std::string error;
  if (!gc::parse_dol(std::vector<uint8_t>(data, data + size), dol, error)) return 0;
  std::string report;
  recomp::Analysis analysis = recomp::analyze_program(dol, "", true, report);
  // Any DOL that parses must give at least one function and a non-empty report.
  if (analysis.functions.empty() || report.empty()) __builtin_trap();

  recomp::RecompStats stats;
  uint64_t expected_words = 0;
  uint32_t previous = 0;
  for (size_t i = 0; i < analysis.functions.size(); i++) {
    const recomp::FunctionInfo& f = analysis.functions[i];
    // Functions must be sorted by strictly rising start, so duplicate starts trap; an end equal to
    // the start passes.
    if ((i > 0 && f.start <= previous) || f.end < f.start) __builtin_trap();
    previous = f.start;
    for (uint32_t label : f.labels)
      if (label < f.start || label >= f.end) __builtin_trap();
    for (const auto& [bctr, targets] : f.jump_tables) {
      if (bctr < f.start || bctr >= f.end || targets.empty()) __builtin_trap();
      // Every jump-table target must also be one of the function's labels.
      for (uint32_t target : targets)
        if (!f.labels.count(target)) __builtin_trap();
    }
    // Rounds the byte span up to whole words, for example start 0x100 and end 0x106 give (6 + 3) /
    // 4 = 2; the 64-bit cast keeps the +3 from overflowing near the top of the address space.
    expected_words += (uint64_t(f.end) - f.start + 3) / 4;
    recomp::FunctionEmitter emitter(dol, analysis, f, stats);
    // Even and odd functions pass opposite flag values, so both forms are emitted in one run.
    std::string text = recomp::emit_function(emitter, i % 2 == 0);
    if (text.size() < 3 || text.compare(text.size() - 3, 3, "}\n\n") != 0) __builtin_trap();
  }
  // The stats shared by all emitters must count exactly the summed words, and no more
  // unimplemented instructions than that.
  if (stats.instruction_count != expected_words || stats.unimplemented_count > stats.instruction_count)
    __builtin_trap();
  return 0;
}
