// A program built without a display library: it never opens a window.
#include "runtime/main/screen_choice.h"

namespace ggfq {

ScreenOpener game_screen_opener() { return nullptr; }

}  // namespace ggfq
