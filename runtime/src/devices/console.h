// The console's devices as one program sees them: a single instance of each
// device model, configured once by the game's main before guest code runs.
// All of it is used from the guest's thread only.
#pragma once

#include <string>

#include "runtime/src/devices/screen.h"

namespace ggfq {

class VideoInterface;
class SerialInterface;
class DiscInterface;

struct ConsoleOptions {
  std::string data_dir;        // extracted game data: sys/ and files/
  ScreenOptions screen;
  ScreenOpener open_screen = nullptr;  // null: the program has no display
};

// Replaces the options (and forgets the disc layout read so far).
void configure_console(const ConsoleOptions& options);
const ConsoleOptions& console_options();

VideoInterface& video();
SerialInterface& serial();
DiscInterface& disc_interface();

// Ends the program with status 0 (the window was closed): flushes what the
// guest wrote and closes the screen first.
[[noreturn]] void end_program();

}  // namespace ggfq
