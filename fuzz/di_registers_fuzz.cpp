// Random writes and reads of the disc interface's registers, over a small
// extracted disc: the runtime never crashes, never writes outside guest RAM
// (AddressSanitizer watches the RAM array's bounds), and every command ends
// with the start bit clear and the completion or the error bit set.
#include <cstdint>
#include <string>

#include <ggfq/recomp_hooks.h>

#include "disc/disc_image.h"
#include "disc/extract.h"
#include "runtime/src/devices/console.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kDi = 0xCC006000u;

// The game data of a small disc, laid out once for the whole run.
const std::string& game_data() {
  static tl::test::TempDir dir;
  static std::string data = [] {
    std::string image = dir.file("disc.iso");
    std::string error;
    if (!tl::test::write_disc(tl::test::small_disc(), image)) __builtin_trap();
    auto disc = gc::open_disc(image, error);
    if (!disc || !gc::extract_disc(*disc, dir.file("game_data"), error, {})) __builtin_trap();
    return dir.file("game_data");
  }();
  return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool configured = [] {
    ggfq::ConsoleOptions options;
    options.data_dir = game_data();
    ggfq::configure_console(options);
    return true;
  }();
  (void)configured;
  // Records of 6 bytes: register offset (0-0x3F), access kind, value.
  for (size_t at = 0; at + 6 <= size; at += 6) {
    uint32_t offset = data[at] & 0x3Fu;
    uint32_t kind = data[at + 1];
    uint32_t value = (uint32_t(data[at + 2]) << 24) | (uint32_t(data[at + 3]) << 16) | (uint32_t(data[at + 4]) << 8) |
                     data[at + 5];
    uint32_t access = 1u << (kind & 3);  // 1, 2, 4 or 8 bytes
    if (access == 8) access = 4;
    offset &= ~(access - 1);
    uint32_t block = (kind & 4) ? 0x0C006000u : kDi;
    if (kind & 8) {
      if (access == 4) mem_read32(block + offset);
      else if (access == 2) mem_read16(block + offset);
      else mem_read8(block + offset);
      continue;
    }
    if (access == 4) mem_write32(block + offset, value);
    else if (access == 2) mem_write16(block + offset, uint16_t(value));
    else mem_write8(block + offset, uint8_t(value));
    if (offset >= 0x1C) {
      // A started command has finished: start bit clear, completion or error set.
      uint32_t control = mem_read32(kDi + 0x1C), status = mem_read32(kDi + 0x00);
      if (control & 1u) __builtin_trap();
      if ((value & 1u) && offset + access == 0x20 && !(status & 0x14u)) __builtin_trap();
    }
  }
  return 0;
}
