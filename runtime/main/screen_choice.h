// What the game's main shows pictures (and a fatal start-up error) with,
// chosen at link time: the game links ggfq_display (the SDL window),
// programs without a display library (tests, benchmarks) link
// ggfq_no_display.
#pragma once

#include <string>

#include "runtime/src/devices/screen.h"

namespace ggfq {

ScreenOpener game_screen_opener();

// Shows a fatal start-up error where the user sees it (a message box with
// the SDL window); nothing without a display library.
void show_start_error(const std::string& text);

}  // namespace ggfq
