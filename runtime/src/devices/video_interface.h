// The video interface (VI, 0xCC002000): display configuration, the top
// field's framebuffer address and the current line, which counts with the
// host clock. The first time the program enables the display the screen
// opens; a frame is shown each time the line counter passes a frame's end.
// Without a screen the clock runs without waiting: each read of the line, of
// a display interrupt register or of the PI's interrupt cause moves it on by
// one line. The four display interrupts (DI0-DI3) raise their status when the
// beam reaches their line.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "runtime/src/devices/screen.h"

namespace ggfq {

class VideoInterface {
 public:
  static constexpr uint32_t kConfig = 0x00;    // 16-bit display configuration at +0x02
  static constexpr uint32_t kTopField = 0x1C;  // top field's framebuffer base
  static constexpr uint32_t kLine = 0x2C;      // 16-bit current line (+0x2E: current pixel)
  // Display interrupts DI0-DI3: status, enable, the line (VCT) and pixel (HCT).
  static constexpr uint32_t kDisplayInterrupt0 = 0x30, kDisplayInterrupts = 4;
  static constexpr uint32_t kInterruptStatus = 1u << 31, kInterruptEnable = 1u << 28;
  static constexpr uint32_t kInterruptLineShift = 16, kInterruptLineMask = 0x7FFu;

  VideoInterface();
  ~VideoInterface();

  // Forgets the screen (closing it) and clears every register.
  void reset();

  uint32_t read(uint32_t offset, uint32_t size);
  void write(uint32_t offset, uint32_t size, uint32_t value);

  // Shows the current framebuffer when the clock has entered a new frame
  // since the last frame shown.
  void tick();

  // Lines a frame and frames a second of the configured format.
  uint32_t lines_per_frame() const;
  double frame_rate() const;
  // The framebuffer's physical address and its number of lines.
  uint32_t framebuffer_address() const;
  int framebuffer_height() const;
  // Converts the framebuffer into `rgb` (640 x framebuffer_height()); a
  // framebuffer outside RAM gives black, with one line on standard error.
  void picture(std::vector<uint32_t>& rgb);

  // True while an enabled display interrupt has its status set (the VI's
  // line into the PI's cause), after raising those whose line the beam has
  // reached since the last look.
  bool interrupt_asserted();
  // Without a screen: moves the clock on by one line (the PI's cause read).
  void step_free_clock();
  // Without a screen: moves the clock on to where the host's clock would
  // have it, if it lags behind (a program that waits for an interrupt
  // without reading registers still gets its frames).
  void keep_up_with_host();

  // Closes the screen; used when the program ends.
  void close_screen() { screen_.reset(); }

 private:
  void enable();
  uint32_t current_line();
  uint64_t frame_number() const;
  uint64_t beam_position() const;  // lines since the clock started
  uint64_t host_lines() const;     // lines since start_ at the host's pace
  void update_display_interrupts();
  bool is_display_interrupt(uint32_t index) const {
    return index >= kDisplayInterrupt0 / 4 && index < kDisplayInterrupt0 / 4 + kDisplayInterrupts;
  }

  uint32_t regs_[64] = {};
  bool enabled_once_ = false;
  bool free_running_ = false;  // no screen: the clock does not wait
  uint64_t free_lines_ = 0;
  uint64_t unchecked_line_ = 0;  // the first beam position the display interrupts have not seen
  std::chrono::steady_clock::time_point start_;
  uint64_t frame_shown_ = 0;
  std::unique_ptr<Screen> screen_;
  std::vector<uint32_t> rgb_;
  std::set<uint32_t> bad_addresses_;
};

}  // namespace ggfq
