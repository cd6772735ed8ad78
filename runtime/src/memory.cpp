// Guest main RAM and the stop for accesses that miss it.
#include <ggfq/recomp_hooks.h>

alignas(64) uint8_t g_ggfq_ram[GGFQ_RAM_SIZE];

void ggfq_bad_access(uint32_t address, uint32_t size, bool write) {
  ggfq_stop("%s of %u bytes at 0x%08X is outside guest RAM", write ? "write" : "read", size, address);
}
