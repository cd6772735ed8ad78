// The game's screen for probe programs: no window, but each frame shown is
// reported on standard error as "screen RRGGBB" (the top-left pixel), once
// per change, so a test sees what the picture held and in which order.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "runtime/main/screen_choice.h"

namespace ggfq {

namespace {

class RecordingScreen : public Screen {
 public:
  bool present(const uint32_t* rgb, int) override {
    uint32_t pixel = rgb[0] & 0xFFFFFFu;
    if (pixel != last_) {
      std::fprintf(stderr, "screen %06X\n", unsigned(pixel));
      std::fflush(stderr);
      last_ = pixel;
    }
    return true;
  }
  bool poll(PadBytes& pad) override {
    pad = kPadAtRest;
    return true;
  }

 private:
  uint32_t last_ = 0xFFFFFFFFu;  // no frame yet
};

std::unique_ptr<Screen> open_recording(const ScreenOptions&, std::string&) { return std::make_unique<RecordingScreen>(); }

}  // namespace

ScreenOpener game_screen_opener() { return open_recording; }

void show_start_error(const std::string&) {}  // the main prints it already

}  // namespace ggfq
