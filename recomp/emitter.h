// The per-function state every instruction translator writes into: the image,
// the discovery result, the function being translated, the run's counters and
// the text of the function so far.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "disc/dol.h"
#include "recomp/analysis.h"
#include "recomp/stats.h"

#if defined(__MINGW32__)
#define RECOMP_PRINTF(fmt_index, first_arg) __attribute__((format(gnu_printf, fmt_index, first_arg)))
#elif defined(__GNUC__)
#define RECOMP_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define RECOMP_PRINTF(fmt_index, first_arg)
#endif

namespace recomp {

class FunctionEmitter {
 public:
  FunctionEmitter(const gc::DolImage& dol, const Analysis& analysis, const FunctionInfo& function,
                  RecompStats& stats)
      : dol(dol), analysis(analysis), function(function), stats(stats) {}

  // One statement line: four spaces, `text`, newline.
  void emit_line(std::string_view text);
  // emit_line of a printf-style text.
  void emit(const char* format, ...) RECOMP_PRINTF(2, 3);
  // Text written as is (labels, header lines); no indentation added.
  void emit_raw(std::string_view text) { text_.append(text); }

  // The word at `cia` has no translation: counts it and writes the runtime call.
  void emit_unimplemented(uint32_t word);

  // The C++ name of the guest function at `address`.
  std::string identifier(uint32_t address) const;

  void reserve(size_t bytes) { text_.reserve(bytes); }
  const std::string& text() const { return text_; }
  std::string take_text() { return std::move(text_); }

  const gc::DolImage& dol;
  const Analysis& analysis;
  const FunctionInfo& function;
  RecompStats& stats;
  uint32_t cia = 0;  // address of the word being translated

 private:
  std::string text_;
};

}  // namespace recomp
