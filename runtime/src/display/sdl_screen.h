// The game's window: SDL2, "Gallant Gus: Far Quest", 640x480 and resizable
// (or full screen at the desktop's mode); the picture keeps its 4:3 shape
// with black bars around it. GGFQ_SCREENSHOT=path writes the window's picture
// there as a P6 file after 60 frames shown and ends the program. A fatal
// start-up error can be shown in a message box.
#pragma once

#include <memory>
#include <string>

#include "runtime/src/devices/screen.h"

namespace ggfq {

std::unique_ptr<Screen> open_sdl_screen(const ScreenOptions& options, std::string& error);

// Shows `text` in an error message box titled like the window and waits
// until the user closes it. Nothing when no display is there.
void show_sdl_error_box(const std::string& text);

}  // namespace ggfq
