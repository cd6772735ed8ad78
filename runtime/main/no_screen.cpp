// A program built without a display library: it never opens a window or a
// message box.
#include "runtime/main/screen_choice.h"

namespace ggfq {

ScreenOpener game_screen_opener() { return nullptr; }

void show_start_error(const std::string&) {}

}  // namespace ggfq
