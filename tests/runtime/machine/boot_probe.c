/* Reads back what the boot program left for the game: every low-memory
   field, the registers at entry, and digests of the file table and bi2 where
   low memory says they lie. One "name value" line each (hexadecimal). */
#include "guest.h"

#define LOW(offset) (*(volatile u32*)(0x80000000u + (offset)))

static u32 spr_hid0(void) {
  u32 v;
  __asm__ volatile("mfspr %0, 1008" : "=r"(v));
  return v;
}
static u32 spr_hid1(void) {
  u32 v;
  __asm__ volatile("mfspr %0, 1009" : "=r"(v));
  return v;
}
static u32 spr_hid2(void) {
  u32 v;
  __asm__ volatile("mfspr %0, 920" : "=r"(v));
  return v;
}

/* The OR of the words in [from, to): zero when the area is clear. */
static u32 any_bits(u32 from, u32 to) {
  u32 v = 0;
  for (u32 a = from; a < to; a += 4) v |= LOW(a);
  return v;
}

static u32 digest(u32 address, u32 size) {
  u32 h = 2166136261u;
  for (u32 i = 0; i < size; i++) h = mix(h, *(volatile u8*)(address + i));
  return h;
}

struct Field {
  const char* name;
  u32 offset;
};

static const struct Field fields[] = {
    {"id0", 0x00},          {"id1", 0x04},          {"id2", 0x08},          {"id3", 0x0C},
    {"id4", 0x10},          {"id5", 0x14},          {"id6", 0x18},          {"id7", 0x1C},
    {"boot_magic", 0x20},   {"version", 0x24},      {"memory_size", 0x28},  {"console_type", 0x2C},
    {"arena_low", 0x30},    {"arena_high", 0x34},   {"fst_address", 0x38},  {"fst_max_size", 0x3C},
    {"context_phys", 0xC0}, {"previous_mask", 0xC4}, {"interrupt_mask", 0xC8}, {"tv_mode", 0xCC},
    {"aram_size", 0xD0},    {"context", 0xD4},      {"thread_queue", 0xDC}, {"ram_end", 0xEC},
    {"simulated_size", 0xF0}, {"bi2_address", 0xF4}, {"bus_clock", 0xF8},   {"core_clock", 0xFC},
};

int test_main(void) {
  u32 msr, sp, tbu, tbl, tbu2;
  __asm__ volatile("mfmsr %0" : "=r"(msr));
  __asm__ volatile("mr %0, 1" : "=r"(sp));
  for (u32 i = 0; i < sizeof fields / sizeof fields[0]; i++) show(fields[i].name, LOW(fields[i].offset));
  show("debugger_area", any_bits(0x40, 0xC0));
  show("handler_table", any_bits(0x3000, 0x303C));
  show("loader_cleared", any_bits(0x30C8, 0x30D4));
  show("msr", msr);
  show("hid0", spr_hid0());
  show("hid1", spr_hid1());
  show("hid2", spr_hid2());
  /* The stack at entry: within a page below bi2 (or the top of RAM). */
  u32 top = LOW(0xF4) ? LOW(0xF4) : 0x81800000u;
  show("stack_below_top", sp < top && top - sp < 0x1000);
  show("fst_digest", digest(LOW(0x38), LOW(0x38) ? LOW(0x3C) : 0));
  show("bi2_digest", digest(LOW(0xF4), LOW(0xF4) ? 0x2000 : 0));
  do {
    __asm__ volatile("mftbu %0; mftb %1; mftbu %2" : "=r"(tbu), "=r"(tbl), "=r"(tbu2));
  } while (tbu != tbu2);
  show64("time_base", (u64)tbu << 32 | tbl);
  show64("time_preset", (u64)LOW(0x30D8) << 32 | LOW(0x30DC));
  return 0;
}
