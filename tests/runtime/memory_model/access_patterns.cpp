// The probe's cases written directly against the runtime's header, with the
// values in locals as an optimiser holds them once translated code is
// inlined (the probe's guest registers live in PPCContext, whose stores can
// hide a fault), compiled with the build kit's flags. Prints the probe's
// lines; its screen reports the frames.
#include <cstdio>
#include <string>

#include <ggfq/recomp_hooks.h>

#include "runtime/main/screen_choice.h"
#include "runtime/src/devices/console.h"

namespace {

constexpr uint32_t kDisr = 0xCC006000u, kDicr = 0xCC00601Cu, kLine = 0xCC00202Cu, kTopField = 0xCC00201Cu;
constexpr uint32_t kBuffer = 0x80004000u, kFramebuffer = 0x00100000u;

volatile bool g_show = true;  // a value the compiler cannot know

// Each case a function of its own, with the accessors inlined into it (as
// in translated code's hot paths; left to itself GCC calls them here, and a
// call orders memory by itself).
// A buffer word before a disc read into it and after the completion poll.
[[gnu::noinline, gnu::flatten]] void dma(uint32_t& before, uint32_t& after) {
  mem_write32(kBuffer, 0x5A5A5A5Au);
  before = mem_read32(kBuffer);
  mem_write32(0xCC006008u, 0xA8000000u);
  mem_write32(0xCC00600Cu, 0);
  mem_write32(0xCC006010u, 32);
  mem_write32(0xCC006014u, kBuffer & 0x3FFFFFFFu);
  mem_write32(0xCC006018u, 32);
  mem_write32(kDicr, 3);
  while (!(mem_read32(kDisr) & 0x10u)) {
  }
  GGFQ_SYNC();
  after = mem_read32(kBuffer);
}

// DISR read before the write that clears TCINT; one path uses it.
[[gnu::noinline, gnu::flatten]] uint32_t status_then_clear(bool show) {
  uint32_t status = mem_read32(kDisr);
  mem_write32(kDisr, 0x14);
  return show ? status : 0;
}

void wait_for_new_frame() {
  uint32_t last = mem_read16(kLine);
  for (;;) {
    uint32_t line = mem_read16(kLine);
    if (line < last) return;
    last = line;
  }
}

// White, two frames, black to the same place.
[[gnu::noinline, gnu::flatten]] void screen() {
  mem_write32(kTopField, kFramebuffer);
  mem_write16(0xCC002002u, 1);
  mem_write32(0xC0000000u | kFramebuffer, 0xEB80EB80u);
  wait_for_new_frame();
  wait_for_new_frame();
  mem_write32(0xC0000000u | kFramebuffer, 0x10801080u);
  wait_for_new_frame();
  wait_for_new_frame();
}

[[gnu::noinline, gnu::flatten]] uint32_t flips() {
  uint32_t n = 0;
  for (; n < 1000; n++) mem_write32(kTopField, n & 1 ? 0x00200000u : kFramebuffer);
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "--data") {
    std::fputs("usage: access_patterns --data DIR\n", stderr);
    return 2;
  }
  ggfq::ConsoleOptions console;
  console.data_dir = argv[2];
  console.open_screen = ggfq::game_screen_opener();
  ggfq::configure_console(console);

  uint32_t before = 0, after = 0;
  dma(before, after);
  uint32_t status_read = status_then_clear(g_show);
  uint32_t status_after = mem_read32(kDisr);
  screen();
  uint32_t n = flips();
  std::printf("dma_before %08x\ndma_after %08x\nstatus_read %08x\nstatus_after %08x\nflips %08x\n", before, after,
              status_read, status_after, n);
  return 0;
}
