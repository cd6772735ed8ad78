// The game's pictures go to the SDL window, a fatal start-up error to a
// message box.
#include "runtime/main/screen_choice.h"
#include "runtime/src/display/sdl_screen.h"

namespace ggfq {

ScreenOpener game_screen_opener() { return open_sdl_screen; }

void show_start_error(const std::string& text) { show_sdl_error_box(text); }

}  // namespace ggfq
