// The per-function state every instruction translator writes into: the image,
// the discovery result, the function being translated, the run's counters and
// the text of the function so far.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disc/dol.h"
#include "recomp/analysis.h"
#include "recomp/line_format.h"
#include "recomp/stats.h"
#include "recomp/text_pieces.h"

namespace recomp {

// Takes the text written so far once it holds `drain_size` bytes or more: the
// output writer writes it to its file, so a function of any length needs only
// about that much memory (plus one instruction's text).
class TextSink {
 public:
  explicit TextSink(size_t drain_size) : drain_size(drain_size) {}
  // Writes `text` away and leaves it empty.
  virtual void drain(std::string& text) = 0;

  const size_t drain_size;

 protected:
  ~TextSink() = default;
};

class FunctionEmitter {
 public:
  FunctionEmitter(const gc::DolImage& dol, const Analysis& analysis, const FunctionInfo& function,
                  RecompStats& stats)
      : dol(dol), analysis(analysis), function(function), stats(stats), text_(own_text_) {}
  // Appends to `out` instead of a text of its own (the output writer collects
  // a source file this way), handing it to `sink` between instructions
  // whenever it is full.
  FunctionEmitter(const gc::DolImage& dol, const Analysis& analysis, const FunctionInfo& function,
                  RecompStats& stats, std::string& out, TextSink* sink = nullptr)
      : dol(dol), analysis(analysis), function(function), stats(stats), text_(out), sink_(sink) {}
  FunctionEmitter(const FunctionEmitter&) = delete;
  FunctionEmitter& operator=(const FunctionEmitter&) = delete;

  // One statement line: four spaces, `text`, newline.
  void emit_line(std::string_view text) {
    text_.append("    ");
    text_.append(text);
    text_.push_back('\n');
  }
  // A statement line of a format and its arguments (line_format.h).
  template <typename... Args>
  void emit(LineFormat<std::type_identity_t<Args>...> format, const Args&... args) {
    text_.append("    ");
    append_format(text_, format, args...);
    text_.push_back('\n');
  }
  // A statement line of texts and pieces written one after the other.
  template <typename... Parts>
  void line(const Parts&... parts) {
    text_.append("    ");
    (append_piece(text_, parts), ...);
    text_.push_back('\n');
  }
  // Text written as is (labels, header lines); no indentation added.
  void emit_raw(std::string_view text) { text_.append(text); }
  // The buffer itself, for lines assembled piece by piece.
  std::string& out() { return text_; }

  // The word at `cia` has no translation: counts it and writes the runtime call.
  void emit_unimplemented(uint32_t word);

  // The C++ name of the guest function at `address`.
  FunctionName identifier(uint32_t address) const { return {address, &analysis.symbol_names}; }

  // Room for `bytes` more, growing geometrically when a buffer is shared.
  void reserve(size_t bytes) {
    if (text_.capacity() - text_.size() < bytes) text_.reserve(std::max(text_.size() + bytes, 2 * text_.capacity()));
  }
  const std::string& text() const { return text_; }
  std::string take_text() { return std::move(text_); }
  // Called between instructions: hands a full buffer to the sink.
  void drain_if_full() {
    if (sink_ && text_.size() >= sink_->drain_size) sink_->drain(text_);
  }

  // One flag per word of the function, all clear: for a statement that
  // writes each target once. Whoever sets flags clears them again.
  std::vector<bool>& word_flags() {
    if (word_flags_.empty()) word_flags_.resize((uint64_t(function.end) - function.start + 3) / 4);
    return word_flags_;
  }

  const gc::DolImage& dol;
  const Analysis& analysis;
  const FunctionInfo& function;
  RecompStats& stats;
  uint32_t cia = 0;  // address of the word being translated

 private:
  std::string own_text_;
  std::string& text_;
  TextSink* sink_ = nullptr;
  std::vector<bool> word_flags_;
};

}  // namespace recomp
