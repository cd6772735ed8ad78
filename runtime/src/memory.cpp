// Guest main RAM and the stop for accesses that miss it.
#include <ggfq/recomp_hooks.h>

alignas(64) GGFQByte g_ggfq_ram[GGFQ_RAM_SIZE];

GGFQByte* ggfq_host_range(uint32_t address, uint32_t size, bool write) {
  // Every mirror, as in ggfq_host; `size` may be anything here.
  uint32_t physical = address & 0x3FFFFFFFu;
  if (size <= GGFQ_RAM_SIZE && physical <= GGFQ_RAM_SIZE - size && (address & 0xC0000000u) != 0x40000000u) {
    return g_ggfq_ram + physical;
  }
  ggfq_bad_access(address, size, write);
}

void ggfq_bad_access(uint32_t address, uint32_t size, bool write) {
  ggfq_stop("%s of %u bytes at 0x%08X is outside guest RAM", write ? "write" : "read", size, address);
}
