// The one instance of each device model and the program's end by the user.
#include "runtime/src/devices/console.h"

#include <cstdio>
#include <cstdlib>

#include "runtime/src/devices/disc_interface.h"
#include "runtime/src/devices/processor_interface.h"
#include "runtime/src/devices/serial_interface.h"
#include "runtime/src/devices/video_interface.h"

namespace ggfq {

namespace {

// A function-local static, built on first use; configure_console overwrites it with a copy, and
// console_options hands out a reference to this same object for the program's life.
ConsoleOptions& options() {
  static ConsoleOptions o;
  return o;
}

}  // namespace

VideoInterface& video() {
  static VideoInterface vi;
  return vi;
}

SerialInterface& serial() {
  static SerialInterface si;
  return si;
}

DiscInterface& disc_interface() {
  static DiscInterface di;
  return di;
}

// The options are stored before any device resets, and the disc interface gets the new data
// folder, so its next read loads the disc layout from there afresh.
void configure_console(const ConsoleOptions& o) {
  options() = o;
  video().reset();
  serial().reset();
  disc_interface().reset(o.data_dir);
  processor_interface().reset();
}

const ConsoleOptions& console_options() { return options(); }

void end_program() {
  std::fflush(stdout);
  video().close_screen();
  std::exit(0);
}

}  // namespace ggfq
