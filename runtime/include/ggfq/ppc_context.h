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

constexpr uint32_t GGFQ_RAM_SIZE = 0x01800000u;
extern uint8_t g_ggfq_ram[GGFQ_RAM_SIZE];

// Stops the program: an access of `size` bytes at `address` lies outside RAM.
[[noreturn]] void ggfq_bad_access(uint32_t address, uint32_t size, bool write);

#if defined(__GNUC__)
#define GGFQ_LIKELY(x) __builtin_expect(!!(x), 1)
#else
#define GGFQ_LIKELY(x) (x)
#endif

// Host pointer to `size` bytes of guest memory at `address`, or a stop.
inline uint8_t* ggfq_host(uint32_t address, uint32_t size, bool write) {
  uint32_t physical = address & 0x3FFFFFFFu;
  // 0x40000000-0x7FFFFFFF is no mirror of RAM even though its low bits fit.
  if (GGFQ_LIKELY(physical <= GGFQ_RAM_SIZE - size && (address & 0xC0000000u) != 0x40000000u)) {
    return g_ggfq_ram + physical;
  }
  ggfq_bad_access(address, size, write);
}

inline uint16_t ggfq_bswap16(uint16_t x) { return uint16_t((x >> 8) | (x << 8)); }
inline uint32_t ggfq_bswap32(uint32_t x) {
#if defined(__GNUC__)
  return __builtin_bswap32(x);
#else
  return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
#endif
}
inline uint64_t ggfq_bswap64(uint64_t x) {
#if defined(__GNUC__)
  return __builtin_bswap64(x);
#else
  return (uint64_t(ggfq_bswap32(uint32_t(x))) << 32) | ggfq_bswap32(uint32_t(x >> 32));
#endif
}

#define GGFQ_BSWAP16(x) ggfq_bswap16(uint16_t(x))
#define GGFQ_BSWAP32(x) ggfq_bswap32(uint32_t(x))

inline uint32_t mem_read8(uint32_t address) { return *ggfq_host(address, 1, false); }

inline uint32_t mem_read16(uint32_t address) {
  uint16_t v;
  std::memcpy(&v, ggfq_host(address, 2, false), 2);
  return ggfq_bswap16(v);
}

inline uint32_t mem_read32(uint32_t address) {
  uint32_t v;
  std::memcpy(&v, ggfq_host(address, 4, false), 4);
  return ggfq_bswap32(v);
}

inline uint64_t mem_read64(uint32_t address) {
  uint64_t v;
  std::memcpy(&v, ggfq_host(address, 8, false), 8);
  return ggfq_bswap64(v);
}

inline void mem_write8(uint32_t address, uint8_t value) { *ggfq_host(address, 1, true) = value; }

inline void mem_write16(uint32_t address, uint16_t value) {
  uint16_t v = ggfq_bswap16(value);
  std::memcpy(ggfq_host(address, 2, true), &v, 2);
}

inline void mem_write32(uint32_t address, uint32_t value) {
  uint32_t v = ggfq_bswap32(value);
  std::memcpy(ggfq_host(address, 4, true), &v, 4);
}

inline void mem_write64(uint32_t address, uint64_t value) {
  uint64_t v = ggfq_bswap64(value);
  std::memcpy(ggfq_host(address, 8, true), &v, 8);
}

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
