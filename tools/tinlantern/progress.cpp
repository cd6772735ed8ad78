/*
 * Draws progress either as a 30-column bar rewritten in place or as plain lines, skipping output
 * that repeats the last state; finish resets that state for the next task.
 */
#include "tools/tinlantern/progress.h"

#include <algorithm>

namespace {

constexpr int kBarWidth = 30;

}  // namespace

void ProgressView::update(const std::string& label, uint64_t done, uint64_t total) {
  // Avoids dividing by zero; done is clamped to total, so 7 of 5 shows 100%.
  if (total == 0) total = 1;
  const int percent = static_cast<int>(std::min<uint64_t>(done, total) * 100 / total);
  if (terminal_) {
    if (bar_shown_ && label == last_label_ && percent == last_percent_) return;
    const int filled = percent * kBarWidth / 100;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '-');
    // Back to the start of the line, the bar, then the rest of the line cleared.
    std::fprintf(stream_, "\r[%s] %3d%% %s\033[K", bar.c_str(), percent, label.c_str());
    std::fflush(stream_);
    bar_shown_ = true;
  } else {
    const int tenth = percent / 10;
    // Plain mode prints only when the step or its tenth changes: 14% and 19% share tenth 1, giving
    // one line.
    if (label == last_label_ && tenth == last_tenth_) return;
    std::fprintf(stream_, "%s: %d%%\n", label.c_str(), percent);
    std::fflush(stream_);
    last_tenth_ = tenth;
  }
  last_label_ = label;
  last_percent_ = percent;
}

void ProgressView::finish() {
  if (terminal_ && bar_shown_) {
    std::fputc('\n', stream_);
    std::fflush(stream_);
  }
  bar_shown_ = false;
  last_label_.clear();
  last_tenth_ = -1;
  last_percent_ = -1;
}
