// The progress of the running task on standard error: a bar redrawn in place
// on a terminal, otherwise one plain line whenever the step changes or
// another tenth of it is done.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

class ProgressView {
 public:
  ProgressView(std::FILE* stream, bool terminal) : stream_(stream), terminal_(terminal) {}
  // `done` of `total` units of the step named `label` (total 0 counts as 1).
  void update(const std::string& label, uint64_t done, uint64_t total);
  // Ends the bar's line, so what follows starts on a line of its own.
  void finish();

 private:
  std::FILE* stream_;
  bool terminal_;
  bool bar_shown_ = false;
  std::string last_label_;
  int last_tenth_ = -1;
  int last_percent_ = -1;
};
