// VI registers, the line counter and the frames shown on the screen.
#include "runtime/src/devices/video_interface.h"

#include <algorithm>
#include <cstdio>

#include <ggfq/ppc_context.h>

#include "runtime/src/devices/console.h"
#include "runtime/src/devices/register_block.h"
#include "runtime/src/devices/serial_interface.h"
#include "runtime/src/display/ycbcr.h"

namespace ggfq {

namespace {

// Holds the VI's registers and a line counter that follows the host's steady clock or, once no
// screen could be opened, a free count that register reads push forward. Reads and writes call
// tick, which shows one picture whenever the frame number changes. Display interrupt status is
// raised lazily, scanning beam positions from unchecked_line_ up to now. The screen opens on the
// first write that sets kEnable in word 0.
constexpr uint32_t kEnable = 1u << 0;
// Bits 8-9 of word 0 equal to this give 625 lines, 50 frames a second and 574 framebuffer lines;
// every other value gives 525, 60000/1001 and 480.
constexpr uint32_t kFormatPal = 1;

}  // namespace

VideoInterface::VideoInterface() : start_(std::chrono::steady_clock::now()) {}
VideoInterface::~VideoInterface() = default;

void VideoInterface::reset() {
  for (uint32_t& r : regs_) r = 0;
  enabled_once_ = free_running_ = false;
  free_lines_ = frame_shown_ = unchecked_line_ = 0;
  start_ = std::chrono::steady_clock::now();
  screen_.reset();
  bad_addresses_.clear();
}

uint32_t VideoInterface::lines_per_frame() const { return ((regs_[0] >> 8) & 3) == kFormatPal ? 625 : 525; }

double VideoInterface::frame_rate() const { return ((regs_[0] >> 8) & 3) == kFormatPal ? 50.0 : 60000.0 / 1001.0; }

uint32_t VideoInterface::framebuffer_address() const {
  uint32_t v = regs_[kTopField / 4];
  uint32_t address = v & 0x00FFFFFFu;
  // Bit 28 means the low 24 bits count 32-byte units: 0x10010000 gives 0x10000 << 5 = 0x200000.
  return v & (1u << 28) ? address << 5 : address;
}

int VideoInterface::framebuffer_height() const { return ((regs_[0] >> 8) & 3) == kFormatPal ? 574 : 480; }

uint64_t VideoInterface::frame_number() const {
  // Free-running, 1050 lines at 525 a frame make frame 2; otherwise 1.0 s at 60000/1001 truncates
  // to frame 59.
  if (free_running_) return free_lines_ / lines_per_frame();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  return uint64_t(seconds * frame_rate());
}

uint64_t VideoInterface::host_lines() const {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  return uint64_t(seconds * frame_rate() * lines_per_frame());
}

uint64_t VideoInterface::beam_position() const { return free_running_ ? free_lines_ : host_lines(); }

void VideoInterface::keep_up_with_host() {
  if (free_running_) free_lines_ = std::max(free_lines_, host_lines());
}

uint32_t VideoInterface::current_line() {
  uint32_t lines = lines_per_frame();
  if (free_running_) return uint32_t(free_lines_++ % lines) + 1;
  return uint32_t(beam_position() % lines) + 1;
}

void VideoInterface::step_free_clock() {
  if (free_running_) free_lines_++;
}

// An interrupt's line is VCT on the line counter's scale (1 = the first
// line); its pixel (HCT) is not looked at. The status rises only while the
// interrupt is enabled.
void VideoInterface::update_display_interrupts() {
  uint64_t now = beam_position();
  if (now < unchecked_line_) return;
  uint64_t lines = lines_per_frame();
  for (uint32_t i = 0; i < kDisplayInterrupts; i++) {
    uint32_t& reg = regs_[kDisplayInterrupt0 / 4 + i];
    uint64_t line = (reg >> kInterruptLineShift) & kInterruptLineMask;
    if (!(reg & kInterruptEnable) || line == 0 || line > lines) continue;
    // The first position on or after the unchecked one that lies on the line.
    uint64_t first = unchecked_line_ + (line - 1 + lines - unchecked_line_ % lines) % lines;
    if (first <= now) reg |= kInterruptStatus;
  }
  // Positions up to now are never looked at again, so a later change of line does not fire for the
  // past.
  unchecked_line_ = now + 1;
}

bool VideoInterface::interrupt_asserted() {
  update_display_interrupts();
  for (uint32_t i = 0; i < kDisplayInterrupts; i++) {
    uint32_t reg = regs_[kDisplayInterrupt0 / 4 + i];
    if ((reg & kInterruptStatus) && (reg & kInterruptEnable)) return true;
  }
  return false;
}

uint32_t VideoInterface::read(uint32_t offset, uint32_t size) {
  tick();
  // The offset wraps into the 64 words; 0x2C and 0x2E both land in word 11, the line counter.
  uint32_t index = (offset >> 2) & 63;
  uint32_t word = regs_[index];
  if (index == kLine / 4) {
    // The line lands in the high half and the low half (the pixel) reads 0.
    word = current_line() << 16;
  } else if (is_display_interrupt(index)) {
    step_free_clock();  // a program polling the status waits for the beam
    update_display_interrupts();
    word = regs_[index];
  }
  return register_part(word, offset, size);
}

void VideoInterface::write(uint32_t offset, uint32_t size, uint32_t value) {
  uint32_t index = (offset >> 2) & 63;
  if (index == kLine / 4) return;  // counted by the clock
  if (is_display_interrupt(index)) {
    // The lines passed so far count with the old settings. A write clears the
    // status where it writes 0 there; only the beam sets it.
    update_display_interrupts();
    uint32_t old = regs_[index];
    uint32_t written = register_merge(0, offset, size, 0xFFFFFFFFu), bits = register_merge(0, offset, size, value);
    // The status survives only if it was set and the access either missed it or wrote 1 to it.
    uint32_t status = old & kInterruptStatus & (~written | bits);
    regs_[index] = (((old & ~written) | (bits & written)) & ~kInterruptStatus) | status;
    tick();
    return;
  }
  regs_[index] = register_merge(regs_[index], offset, size, value);
  // enabled_once_ stays true until reset, so clearing and setting kEnable again opens no second
  // screen.
  if (index == kConfig / 4 && (regs_[index] & kEnable) && !enabled_once_) enable();
  tick();
}

void VideoInterface::enable() {
  enabled_once_ = true;
  const ConsoleOptions& options = console_options();
  std::string error = "the program has no display";
  if (options.open_screen) screen_ = options.open_screen(options.screen, error);
  if (!screen_) {
    std::fprintf(stderr, "ggfq: %s; the game runs without a window\n", error.c_str());
    free_running_ = true;
    free_lines_ = unchecked_line_ = 0;
    start_ = std::chrono::steady_clock::now();  // the host's pace, a floor from now on
    return;
  }
  frame_shown_ = frame_number();
}

void VideoInterface::picture(std::vector<uint32_t>& rgb) {
  int height = framebuffer_height();
  rgb.assign(size_t(kXfbWidth) * size_t(height), 0);
  uint32_t address = framebuffer_address();
  uint32_t bytes = kXfbStride * uint32_t(height);
  // Comparing bytes with the room left keeps address + bytes from wrapping; 480 lines need 1280 *
  // 480 = 614400 bytes.
  if (address > GGFQ_RAM_SIZE || bytes > GGFQ_RAM_SIZE - address) {
    if (bad_addresses_.insert(address).second) {
      std::fprintf(stderr, "ggfq: the framebuffer at 0x%08X lies outside RAM; the picture stays blank\n", address);
    }
    return;
  }
  convert_xfb(reinterpret_cast<const uint8_t*>(g_ggfq_ram) + address, height, rgb.data());
}

void VideoInterface::tick() {
  if (!screen_) return;
  uint64_t frame = frame_number();
  // One picture for each change of frame number; frames that passed while the guest ran are
  // skipped, not shown late.
  if (frame == frame_shown_) return;
  frame_shown_ = frame;
  // The serial interface's pad goes through poll and back, so SI reads see the input as of the
  // last frame shown.
  PadBytes pad = serial().pad();
  if (!screen_->poll(pad)) end_program();
  serial().set_pad(pad);
  picture(rgb_);
  if (!screen_->present(rgb_.data(), framebuffer_height())) end_program();
}

}  // namespace ggfq
