// The guest processor as translated code sees it: the register record, the
// table of translated functions, guest memory and the bit-pattern helpers.
#pragma once

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct PPCContext {
  uint32_t r[32];
  double ps0[32];  // FPR n, paired-single slot 0
  double ps1[32];  // paired-single slot 1
  uint8_t cr[8];   // one field each: 8 = LT, 4 = GT, 2 = EQ, 1 = SO
  uint32_t lr;
  uint32_t ctr;
  uint32_t xer_so;
  uint32_t xer_ov;
  uint32_t xer_ca;
  uint32_t fpscr;
  uint32_t msr;
  uint32_t srr0;
  uint32_t srr1;
  uint32_t gqr[8];
  // Special registers without a field of their own (ggfq_mfspr/ggfq_mtspr).
  uint32_t spr[1024];
};

struct GGFQFuncEntry {
  uint32_t address;
  void (*func)(PPCContext&);
  const char* name;
};

// Written by the recompiler (func_table.cpp). A program without game code
// links the runtime's empty table, whose g_ggfq_has_game_code is false.
extern const GGFQFuncEntry g_ggfq_funcs[];
extern const size_t g_ggfq_func_count;
extern const uint32_t g_ggfq_entry;
extern const bool g_ggfq_has_game_code;

// ---- Guest memory -----------------------------------------------------------
// 24 MiB of main RAM at physical 0, seen by the program at 0x80000000 (cached)
// and 0xC0000000 (uncached) as well.
//
// RAM is an array of its own byte type: a store to guest memory then cannot
// alias the fields of PPCContext for the optimiser (as unsigned char would),
// so translated code keeps registers in host registers across guest stores.
// Multi-byte accesses keep to RAM's own types as well (see the loads and
// stores below).

enum class GGFQByte : uint8_t {};
constexpr uint32_t GGFQ_RAM_SIZE = 0x01800000u;
extern GGFQByte g_ggfq_ram[GGFQ_RAM_SIZE];

// Stops the program: an access of `size` bytes at `address` lies outside RAM.
[[noreturn]] void ggfq_bad_access(uint32_t address, uint32_t size, bool write);
// Host pointer to `size` bytes (any number) at `address`, or the stop: the
// checked form for runtime code, out of line.
GGFQByte* ggfq_host_range(uint32_t address, uint32_t size, bool write);

#if defined(__GNUC__)
#define GGFQ_LIKELY(x) __builtin_expect(!!(x), 1)
#else
#define GGFQ_LIKELY(x) (x)
#endif

// Every access that misses the cached mirror of RAM goes out of line: the
// other RAM mirrors (0xC0000000 uncached, 0x00000000 physical), the hardware
// register block (0xCC000000-0xCC00FFFF and its physical alias 0x0C000000),
// or the stop for anything else. `size` is 1, 2 or 4 (8 for the 64-bit
// forms); values are the big-endian numbers the guest sees. Being calls, a
// register read is never cached or hoisted out of a polling loop.
uint32_t ggfq_read_other(uint32_t address, uint32_t size);
uint64_t ggfq_read_other64(uint32_t address);
void ggfq_write_other(uint32_t address, uint32_t size, uint32_t value);
void ggfq_write_other64(uint32_t address, uint64_t value);

// Offset into RAM of the cached mirror: one compare, the rest is out of line.
inline bool ggfq_in_cached_ram(uint32_t address, uint32_t size, uint32_t& offset) {
  offset = address - 0x80000000u;
  return GGFQ_LIKELY(offset <= GGFQ_RAM_SIZE - size);
}

inline uint16_t ggfq_bswap16(uint16_t x) { return uint16_t((x >> 8) | (x << 8)); }
inline uint32_t ggfq_bswap32(uint32_t x) {
  return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
}
inline uint64_t ggfq_bswap64(uint64_t x) { return (uint64_t(ggfq_bswap32(uint32_t(x))) << 32) | ggfq_bswap32(uint32_t(x >> 32)); }

#define GGFQ_BSWAP16(x) ggfq_bswap16(uint16_t(x))
#define GGFQ_BSWAP32(x) ggfq_bswap32(uint32_t(x))

#if defined(__GNUC__) && !defined(__clang__)
// GCC: one access of the full width through a union of RAM's own types. An
// access directly through a union takes the union's alias set, so accesses of
// every width conflict with each other and with GGFQByte, but not with the
// fields of PPCContext. (Byte-wise stores of a swapped value are not always
// merged back into one store by GCC.)
enum class GGFQHalf : uint16_t {};
enum class GGFQWord : uint32_t {};
enum class GGFQDouble : uint64_t {};
union [[gnu::packed]] GGFQCell {
  GGFQByte b;
  GGFQHalf h;
  GGFQWord w;
  GGFQDouble d;
};
inline GGFQCell* ggfq_cell(GGFQByte* p) { return reinterpret_cast<GGFQCell*>(p); }

inline uint32_t mem_read8(uint32_t address) {
  uint32_t o;
  if (ggfq_in_cached_ram(address, 1, o)) return uint32_t(ggfq_cell(g_ggfq_ram + o)->b);
  return ggfq_read_other(address, 1);
}
inline uint32_t mem_read16(uint32_t address) {
  uint32_t o;
  if (ggfq_in_cached_ram(address, 2, o)) return ggfq_bswap16(uint16_t(ggfq_cell(g_ggfq_ram + o)->h));
  return ggfq_read_other(address, 2);
}
inline uint32_t mem_read32(uint32_t address) {
  uint32_t o;
  if (ggfq_in_cached_ram(address, 4, o)) return ggfq_bswap32(uint32_t(ggfq_cell(g_ggfq_ram + o)->w));
  return ggfq_read_other(address, 4);
}
inline uint64_t mem_read64(uint32_t address) {
  uint32_t o;
  if (ggfq_in_cached_ram(address, 8, o)) return ggfq_bswap64(uint64_t(ggfq_cell(g_ggfq_ram + o)->d));
  return ggfq_read_other64(address);
}
inline void mem_write8(uint32_t address, uint8_t value) {
  uint32_t o;
  if (ggfq_in_cached_ram(address, 1, o)) ggfq_cell(g_ggfq_ram + o)->b = GGFQByte(value);
  else ggfq_write_other(address, 1, value);
}
inline void mem_write16(uint32_t address, uint16_t value) {
  uint32_t o;
  if (ggfq_in_cached_ram(address, 2, o)) ggfq_cell(g_ggfq_ram + o)->h = GGFQHalf(ggfq_bswap16(value));
  else ggfq_write_other(address, 2, value);
}
inline void mem_write32(uint32_t address, uint32_t value) {
  uint32_t o;
  if (ggfq_in_cached_ram(address, 4, o)) ggfq_cell(g_ggfq_ram + o)->w = GGFQWord(ggfq_bswap32(value));
  else ggfq_write_other(address, 4, value);
}
inline void mem_write64(uint32_t address, uint64_t value) {
  uint32_t o;
  if (ggfq_in_cached_ram(address, 8, o)) ggfq_cell(g_ggfq_ram + o)->d = GGFQDouble(ggfq_bswap64(value));
  else ggfq_write_other64(address, value);
}
#else
// Byte by byte (other compilers type a union access like unsigned char, which
// aliases PPCContext); they merge the bytes into one access with a byte swap.
inline uint32_t ggfq_load_be32(const GGFQByte* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void ggfq_store_be32(GGFQByte* p, uint32_t v) {
  p[0] = GGFQByte(v >> 24);
  p[1] = GGFQByte(v >> 16);
  p[2] = GGFQByte(v >> 8);
  p[3] = GGFQByte(v);
}

inline uint32_t mem_read8(uint32_t address) {
  uint32_t o;
  if (ggfq_in_cached_ram(address, 1, o)) return uint32_t(g_ggfq_ram[o]);
  return ggfq_read_other(address, 1);
}

inline uint32_t mem_read16(uint32_t address) {
  uint32_t o;
  if (!ggfq_in_cached_ram(address, 2, o)) return ggfq_read_other(address, 2);
  return (uint32_t(g_ggfq_ram[o]) << 8) | uint32_t(g_ggfq_ram[o + 1]);
}

inline uint32_t mem_read32(uint32_t address) {
  uint32_t o;
  if (!ggfq_in_cached_ram(address, 4, o)) return ggfq_read_other(address, 4);
  return ggfq_load_be32(g_ggfq_ram + o);
}

inline uint64_t mem_read64(uint32_t address) {
  uint32_t o;
  if (!ggfq_in_cached_ram(address, 8, o)) return ggfq_read_other64(address);
  return (uint64_t(ggfq_load_be32(g_ggfq_ram + o)) << 32) | ggfq_load_be32(g_ggfq_ram + o + 4);
}

inline void mem_write8(uint32_t address, uint8_t value) {
  uint32_t o;
  if (ggfq_in_cached_ram(address, 1, o)) g_ggfq_ram[o] = GGFQByte(value);
  else ggfq_write_other(address, 1, value);
}

inline void mem_write16(uint32_t address, uint16_t value) {
  uint32_t o;
  if (!ggfq_in_cached_ram(address, 2, o)) return ggfq_write_other(address, 2, value);
  g_ggfq_ram[o] = GGFQByte(value >> 8);
  g_ggfq_ram[o + 1] = GGFQByte(value);
}

inline void mem_write32(uint32_t address, uint32_t value) {
  uint32_t o;
  if (!ggfq_in_cached_ram(address, 4, o)) return ggfq_write_other(address, 4, value);
  ggfq_store_be32(g_ggfq_ram + o, value);
}

inline void mem_write64(uint32_t address, uint64_t value) {
  uint32_t o;
  if (!ggfq_in_cached_ram(address, 8, o)) return ggfq_write_other64(address, value);
  ggfq_store_be32(g_ggfq_ram + o, uint32_t(value >> 32));
  ggfq_store_be32(g_ggfq_ram + o + 4, uint32_t(value));
}
#endif

// ---- Bit patterns -----------------------------------------------------------

inline float u2f(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}
inline uint32_t f2u(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}
inline double u2d(uint64_t u) {
  double d;
  std::memcpy(&d, &u, 8);
  return d;
}
inline uint64_t d2u(double d) {
  uint64_t u;
  std::memcpy(&u, &d, 8);
  return u;
}

inline uint32_t rotl32(uint32_t x, uint32_t n) {
  n &= 31;
  return (x << n) | (x >> ((32 - n) & 31));
}

inline uint32_t cntlzw(uint32_t x) {
#if defined(__GNUC__)
  return x ? uint32_t(__builtin_clz(x)) : 32u;
#else
  uint32_t n = 0;
  for (uint32_t bit = 0x80000000u; bit && !(x & bit); bit >>= 1) n++;
  return n;
#endif
}
