// Guest main RAM, the accesses outside it (the register block, or the stop).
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

const volatile GGFQIoOrder g_ggfq_io_order{};

uint32_t ggfq_io_read(uint32_t address, uint32_t size, uint32_t /*after*/) {
  uint32_t value;
  if (size <= 4 && ggfq::register_read(address, size, value)) return value;
  ggfq_bad_access(address, size, false);
}

uint32_t ggfq_io_write(uint32_t address, uint32_t size, uint32_t value, uint32_t /*after*/) {
  if (size > 4 || !ggfq::register_write(address, size, value)) ggfq_bad_access(address, size, true);
  return 0;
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

// Writes the message and ends the process at once, without allocating. The
// guest's own output is never buffered (see syscall.cpp), so nothing it wrote
// is lost.
void ggfq_bad_access(uint32_t address, uint32_t size, bool write) {
  Message m;
  if (ggfq::in_register_block(address)) {
    m.text_of("ggfq: unmodelled hardware register 0x");
    m.hex8(address);
    m.text_of(write ? " (write, " : " (read, ");
    m.decimal(size);
    m.text_of(size == 1 ? " byte)\n" : " bytes)\n");
  } else {
    m.text_of(write ? "ggfq: write of " : "ggfq: read of ");
    m.decimal(size);
    m.text_of(" bytes at 0x");
    m.hex8(address);
    m.text_of(" is outside guest RAM\n");
  }
  platform::write_standard(2, m.text, m.size);
  platform::exit_now(GGFQ_STOP_STATUS);
}
