// Entry of a game executable: loads sys/main.dol of the extracted game data
// into guest RAM, prepares a stack and runs the translated entry point. The
// program ends through the guest's exit system call, when the entry returns,
// or when the user closes the game's window.
//
// Beside the executable: game.log, a copy of what the game writes to
// standard error (made anew each run), and the installation folder's lock
// tinlantern.lock, held shared for the whole run so that no install or build
// replaces the game or its data under it.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <ggfq/recomp_hooks.h>

#include "disc/dol.h"
#include "platform/folder_lock.h"
#include "platform/guest_memory.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "runtime/main/screen_choice.h"
#include "runtime/src/cpu/boot.h"
#include "runtime/src/cpu/flows.h"
#include "runtime/src/devices/console.h"
#include "runtime/src/devices/disc_data.h"

namespace {

constexpr const char* kUsage =
    "usage: TinLantern-Game --data DIR [--fullscreen]\n"
    "Runs the game on the game data extracted from its disc.\n"
    "  --data DIR     the extracted game data (the folder holding sys/ and files/)\n"
    "  --fullscreen   full screen at the desktop's mode instead of a 640x480 window\n"
    "  --help         this text\n"
    "Environment:\n"
    "  GGFQ_SCREENSHOT=FILE.ppm   write the window's picture after 60 frames and end with 0\n"
    "Messages go to standard error and to game.log beside the game; a start-up error\n"
    "is also shown in a message box when a display is there.\n";

constexpr const char* kLogName = "game.log";

// A start-up error the game cannot go on from: one line on standard error
// (and so in game.log), and a message box when a display is there.
int start_failed(const std::string& text) {
  std::fprintf(stderr, "error: %s\n", text.c_str());
  std::fflush(stderr);
  ggfq::show_start_error(text);
  return 1;
}

// The log and the lock beside the executable. A folder that takes neither
// (read-only) still runs the game; only an install or build holding the
// lock stops it.
bool begin_run(platform::FolderLock& lock) {
  const std::string folder = platform::exe_dir();
  std::string error;
  if (!platform::copy_standard_error_to(folder + "/" + kLogName, error))
    std::fprintf(stderr, "ggfq: %s; messages go to standard error only\n", error.c_str());
  error.clear();
  switch (lock.try_lock_shared(folder, error)) {
    case platform::FolderLock::Result::Taken: return true;
    case platform::FolderLock::Result::Busy:
    case platform::FolderLock::Result::GameRunning:
      start_failed("an install or build is running in this folder; wait for it to finish");
      return false;
    case platform::FolderLock::Result::Failed: break;
  }
  std::fprintf(stderr, "ggfq: %s; the game runs without it\n", error.c_str());
  return true;
}

// Zeroes the BSS range; it must lie inside RAM like the sections do.
bool clear_bss(const gc::DolImage& dol) {
  if (dol.bss_size == 0) return true;
  uint32_t start = dol.bss_address & 0x3FFFFFFFu;
  if (dol.bss_size > GGFQ_RAM_SIZE || start > GGFQ_RAM_SIZE - dol.bss_size) return false;
  std::memset(g_ggfq_ram + start, 0, dol.bss_size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  std::string data_dir;
  bool fullscreen = false;
  for (size_t i = 1; i < args.size(); i++) {
    if (args[i] == "--help" || args[i] == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (args[i] == "--data" && i + 1 < args.size()) {
      data_dir = args[++i];
    } else if (args[i] == "--fullscreen") {
      fullscreen = true;
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  if (data_dir.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  static platform::FolderLock folder_lock;  // held until the program ends
  if (!begin_run(folder_lock)) return 1;
  if (!g_ggfq_has_game_code) return start_failed("this build holds no game code");

  // main.dol is loaded into guest RAM, so it can never be larger than RAM.
  // Only a regular file, reached without links: a FIFO or a device there
  // would hang the start.
  std::string error;
  std::vector<uint8_t> bytes;
  if (!ggfq::read_game_data(data_dir, "sys/main.dol", gc::kRamSize, bytes, error))
    return start_failed(error + " (game data: " + data_dir + ")");
  std::string dol_path = data_dir + "/sys/main.dol";
  gc::DolImage dol;
  if (!gc::parse_dol(bytes, dol, error)) return start_failed(dol_path + ": " + error);
  if (dol.entry != g_ggfq_entry) {
    char text[64];
    std::snprintf(text, sizeof text, " (entry 0x%08X, built for 0x%08X)", dol.entry, g_ggfq_entry);
    return start_failed(dol_path + " does not match this build" + text +
                        "; install again to build the game for this disc");
  }
  dol.load_into(reinterpret_cast<uint8_t*>(g_ggfq_ram), GGFQ_RAM_SIZE);
  if (!clear_bss(dol)) return start_failed(dol_path + ": BSS lies outside guest RAM");

  ggfq::ConsoleOptions console;
  console.data_dir = data_dir;
  console.screen.fullscreen = fullscreen;
  console.open_screen = ggfq::game_screen_opener();
  ggfq::configure_console(console);

  static PPCContext ctx;
  ggfq_reset(ctx);
  if (!ggfq::boot_console(ctx, data_dir, ggfq::program_end(dol), error))  // low memory, registers, stack
    return start_failed(error);
  ggfq::Flows::get().run_program(ctx, g_ggfq_entry);
  std::fflush(stdout);
  return int(ctx.r[3] & 0xFF);
}
