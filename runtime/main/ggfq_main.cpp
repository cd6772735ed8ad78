// Entry of a game executable: loads sys/main.dol of the extracted game data
// into guest RAM, prepares a stack and runs the translated entry point. The
// program ends through the guest's exit system call, when the entry returns,
// or when the user closes the game's window.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <ggfq/recomp_hooks.h>

#include "disc/dol.h"
#include "platform/platform.h"
#include "runtime/main/screen_choice.h"
#include "runtime/src/cpu/boot.h"
#include "runtime/src/devices/console.h"

namespace {

int usage() {
  std::fputs("usage: game --data DIR [--fullscreen]\n", stderr);
  return 2;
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
    if (args[i] == "--data" && i + 1 < args.size()) {
      data_dir = args[++i];
    } else if (args[i] == "--fullscreen") {
      fullscreen = true;
    } else {
      return usage();
    }
  }
  if (data_dir.empty()) return usage();
  if (!g_ggfq_has_game_code) {
    std::fputs("error: this build holds no game code\n", stderr);
    return 1;
  }

  std::string dol_path = data_dir + "/sys/main.dol";
  // main.dol is loaded into guest RAM, so it can never be larger than RAM.
  // Only a regular file: a FIFO or a device there would hang the start.
  std::string text, error;
  if (!platform::read_regular_file(dol_path, gc::kRamSize, text, error) || text.empty()) {
    std::fprintf(stderr, "error: %s\n", error.empty() ? ("cannot read " + dol_path).c_str() : error.c_str());
    return 1;
  }
  std::vector<uint8_t> bytes(text.begin(), text.end());
  gc::DolImage dol;
  if (!gc::parse_dol(bytes, dol, error)) {
    std::fprintf(stderr, "error: %s: %s\n", dol_path.c_str(), error.c_str());
    return 1;
  }
  if (dol.entry != g_ggfq_entry) {
    std::fprintf(stderr, "error: %s does not match this build (entry 0x%08X, built for 0x%08X)\n", dol_path.c_str(),
                 dol.entry, g_ggfq_entry);
    return 1;
  }
  dol.load_into(reinterpret_cast<uint8_t*>(g_ggfq_ram), GGFQ_RAM_SIZE);
  if (!clear_bss(dol)) {
    std::fprintf(stderr, "error: %s: BSS lies outside guest RAM\n", dol_path.c_str());
    return 1;
  }

  ggfq::ConsoleOptions console;
  console.data_dir = data_dir;
  console.screen.fullscreen = fullscreen;
  console.open_screen = ggfq::game_screen_opener();
  ggfq::configure_console(console);

  static PPCContext ctx;
  ggfq_reset(ctx);
  if (!ggfq::boot_console(ctx, data_dir, ggfq::program_end(dol), error)) {  // low memory, registers, stack
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return 1;
  }
  ggfq_call(ctx, g_ggfq_entry);
  ggfq_io_flush();
  std::fflush(stdout);
  return int(ctx.r[3] & 0xFF);
}
