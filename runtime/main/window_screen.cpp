// The game's pictures go to the SDL window.
#include "runtime/main/screen_choice.h"
#include "runtime/src/display/sdl_screen.h"

namespace ggfq {

ScreenOpener game_screen_opener() { return open_sdl_screen; }

}  // namespace ggfq
