// Routing of register accesses to the device models.
#include "runtime/src/devices/register_block.h"

#include "runtime/src/devices/console.h"
#include "runtime/src/devices/disc_interface.h"
#include "runtime/src/devices/processor_interface.h"
#include "runtime/src/devices/serial_interface.h"
#include "runtime/src/devices/video_interface.h"

namespace ggfq {

namespace {

// Each alias spans 64 KiB, and the low 16 bits of an address are its offset inside it.
constexpr uint32_t kBlockSize = 0x10000u;

// Offset inside the block, or false for an address outside both aliases.
bool block_offset(uint32_t address, uint32_t size, uint32_t& offset) {
  if (!in_register_block(address)) return false;
  offset = address & 0xFFFFu;
  // The access must end inside the block; for a naturally aligned 1-, 2- or 4-byte access this
  // always holds.
  return offset <= kBlockSize - size;
}

struct Route {
  uint32_t base;
  uint32_t size;
  uint32_t (*read)(uint32_t offset, uint32_t size);
  void (*write)(uint32_t offset, uint32_t size, uint32_t value);
};

// Each entry gives a device's base offset and the bytes it serves. Each lambda goes through the
// device's accessor, so every access reaches the one shared instance. The ranges do not overlap,
// so their order does not matter.
const Route kRoutes[] = {
    {0x2000u, 0x100u, [](uint32_t o, uint32_t s) { return video().read(o, s); },
     [](uint32_t o, uint32_t s, uint32_t v) { video().write(o, s, v); }},
    {0x3000u, ProcessorInterface::kRegisters, [](uint32_t o, uint32_t s) { return processor_interface().read(o, s); },
     [](uint32_t o, uint32_t s, uint32_t v) { processor_interface().write(o, s, v); }},
    {0x6000u, 0x40u, [](uint32_t o, uint32_t s) { return disc_interface().read(o, s); },
     [](uint32_t o, uint32_t s, uint32_t v) { disc_interface().write(o, s, v); }},
    {0x6400u, 0x100u, [](uint32_t o, uint32_t s) { return serial().read(o, s); },
     [](uint32_t o, uint32_t s, uint32_t v) { serial().write(o, s, v); }},
};

const Route* route_of(uint32_t address, uint32_t size, uint32_t& offset) {
  uint32_t block;
  // Accesses wider than 4 bytes or not aligned to their size are refused before the table is
  // searched.
  if (size > 4 || (address & (size - 1)) != 0 || !block_offset(address, size, block)) return nullptr;
  for (const Route& r : kRoutes) {
    // block >= r.base comes first, so the unsigned subtraction cannot wrap. For example,
    // 0xCC006018 gives block 0x6018, inside the disc interface's 0x6000 + 0x40, at offset 0x18.
    if (block >= r.base && block - r.base < r.size) {
      offset = block - r.base;
      return &r;
    }
  }
  return nullptr;
}

}  // namespace

bool in_register_block(uint32_t address) {
  // Only the top 16 bits count: any address 0xCC00xxxx or 0x0C00xxxx is in the block, modelled or
  // not.
  uint32_t base = address & 0xFFFF0000u;
  return base == 0xCC000000u || base == 0x0C000000u;
}

bool register_read(uint32_t address, uint32_t size, uint32_t& value) {
  uint32_t offset;
  const Route* r = route_of(address, size, offset);
  if (!r) return false;
  // When no route matches, value is left unchanged.
  value = r->read(offset, size);
  return true;
}

bool register_write(uint32_t address, uint32_t size, uint32_t value) {
  uint32_t offset;
  const Route* r = route_of(address, size, offset);
  if (!r) return false;
  r->write(offset, size, value);
  return true;
}

}  // namespace ggfq
