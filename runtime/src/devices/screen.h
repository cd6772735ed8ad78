// What the video interface shows its pictures on: a window of the game's
// front end, or nothing (a program without a display). The runtime itself
// never opens one; the game's main installs an opener.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace ggfq {

// Port 1's standard controller in the console's 8-byte layout.
using PadBytes = std::array<uint8_t, 8>;
constexpr PadBytes kPadAtRest = {0x00, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00, 0x00};

struct ScreenOptions {
  bool fullscreen = false;
};

class Screen {
 public:
  virtual ~Screen() = default;
  // Shows one frame: `height` rows of 640 pixels, 0x00RRGGBB each. False when
  // the program should end now (the user closed the window, or a screenshot
  // was taken).
  virtual bool present(const uint32_t* rgb, int height) = 0;
  // Handles what happened since the last call and fills in the controller's
  // state. False when the user closed the window.
  virtual bool poll(PadBytes& pad) = 0;
};

// Opens the screen, or returns null with `error` saying why (no display).
using ScreenOpener = std::unique_ptr<Screen> (*)(const ScreenOptions& options, std::string& error);

}  // namespace ggfq
