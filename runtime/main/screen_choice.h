// What the game's main shows pictures with, chosen at link time: the game
// links ggfq_display (the SDL window), programs without a display library
// (tests, benchmarks) link ggfq_no_display.
#pragma once

#include "runtime/src/devices/screen.h"

namespace ggfq {

ScreenOpener game_screen_opener();

}  // namespace ggfq
