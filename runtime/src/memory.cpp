// Guest main RAM, the accesses that miss its cached mirror and the stop for
// those that miss RAM and the register block too.
#include <ggfq/recomp_hooks.h>

#include "platform/guest_memory.h"
#include "runtime/src/devices/register_block.h"

alignas(64) GGFQByte g_ggfq_ram[GGFQ_RAM_SIZE];

GGFQByte* ggfq_host_range(uint32_t address, uint32_t size, bool write) {
  // Every mirror of RAM; `size` may be anything here.
  uint32_t physical = address & 0x3FFFFFFFu;
  if (size <= GGFQ_RAM_SIZE && physical <= GGFQ_RAM_SIZE - size && (address & 0xC0000000u) != 0x40000000u) {
    return g_ggfq_ram + physical;
  }
  ggfq_bad_access(address, size, write);
}

namespace {

// RAM offset of `size` bytes at `address` in any mirror, or false.
bool ram_offset(uint32_t address, uint32_t size, uint32_t& offset) {
  offset = address & 0x3FFFFFFFu;
  return offset <= GGFQ_RAM_SIZE - size && (address & 0xC0000000u) != 0x40000000u;
}

uint32_t load_be(uint32_t offset, uint32_t size) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < size; i++) v = (v << 8) | uint32_t(g_ggfq_ram[offset + i]);
  return v;
}

void store_be(uint32_t offset, uint32_t size, uint32_t value) {
  for (uint32_t i = size; i-- > 0; value >>= 8) g_ggfq_ram[offset + i] = GGFQByte(value);
}

}  // namespace

uint32_t ggfq_read_other(uint32_t address, uint32_t size) {
  uint32_t offset;
  if (ram_offset(address, size, offset)) return load_be(offset, size);
  uint32_t value;
  if (ggfq::register_read(address, size, value)) return value;
  ggfq_bad_access(address, size, false);
}

uint64_t ggfq_read_other64(uint32_t address) {
  uint32_t offset;
  if (ram_offset(address, 8, offset)) return (uint64_t(load_be(offset, 4)) << 32) | load_be(offset + 4, 4);
  uint32_t high, low;
  if (ggfq::register_read(address, 4, high) && ggfq::register_read(address + 4, 4, low)) {
    return (uint64_t(high) << 32) | low;
  }
  ggfq_bad_access(address, 8, false);
}

void ggfq_write_other(uint32_t address, uint32_t size, uint32_t value) {
  uint32_t offset;
  if (ram_offset(address, size, offset)) return store_be(offset, size, value);
  if (ggfq::register_write(address, size, value)) return;
  ggfq_bad_access(address, size, true);
}

void ggfq_write_other64(uint32_t address, uint64_t value) {
  uint32_t offset;
  if (ram_offset(address, 8, offset)) {
    store_be(offset, 4, uint32_t(value >> 32));
    return store_be(offset + 4, 4, uint32_t(value));
  }
  if (ggfq::register_write(address, 4, uint32_t(value >> 32)) && ggfq::register_write(address + 4, 4, uint32_t(value))) {
    return;
  }
  ggfq_bad_access(address, 8, true);
}

namespace {

// The message is put together in place: no allocation, no stdio.
struct Message {
  char text[96];
  size_t size = 0;

  void text_of(const char* s) {
    while (*s && size < sizeof text) text[size++] = *s++;
  }
  void decimal(uint32_t v) {
    char digits[10];
    int n = 0;
    do {
      digits[n++] = char('0' + v % 10);
      v /= 10;
    } while (v != 0);
    while (n > 0 && size < sizeof text) text[size++] = digits[--n];
  }
  void hex8(uint32_t v) {
    for (int shift = 28; shift >= 0 && size < sizeof text; shift -= 4) text[size++] = "0123456789ABCDEF"[(v >> shift) & 15];
  }
};

}  // namespace

// Also called from the fault handler of the trap region: only writes the
// message and ends the process, both safe there. The guest's own output is
// never buffered (see syscall.cpp), so nothing it wrote is lost.
void ggfq_bad_access(uint32_t address, uint32_t size, bool write) {
  Message m;
  m.text_of(write ? "ggfq: write of " : "ggfq: read of ");
  m.decimal(size);
  m.text_of(" bytes at 0x");
  m.hex8(address);
  m.text_of(" is outside guest RAM\n");
  platform::write_standard(2, m.text, m.size);
  platform::exit_now(GGFQ_STOP_STATUS);
}
