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
#define GGFQ_UNLIKELY(x) __builtin_expect(!!(x), 0)
#else
#define GGFQ_LIKELY(x) (x)
#define GGFQ_UNLIKELY(x) (x)
#endif

// Accesses outside RAM: the hardware register block (0xCC000000-0xCC00FFFF
// and its physical alias 0x0C000000) reaches the device models at once, in
// program order; anything else stops the program at the access.
//
// No call that the compiler must assume reads or writes memory may sit on a
// path of the inline accessors that a loop of translated code reaches,
// however cold: GCC and Clang then keep every guest register of the loop
// (the fields of PPCContext) in memory. The same goes for an asm statement
// (GCC cannot analyse one with a memory operand; Clang takes any as a call
// that may not return) and, on a read's path, for a store (GCC). So a
// register access is a call the compiler takes as const, held in place by
// the data it depends on and by volatile reads of g_ggfq_io_order (see
// ggfq_read_other and ggfq_write_other below; docs/runtime.md explains the
// whole model).
//
// What the const promise covers, and what the runtime keeps to for it:
// - the call itself touches no memory the translated code can see: device
//   state lives in the runtime, never in guest RAM or PPCContext, and the
//   calls never touch PPCContext;
// - a register write may change RAM (a disc DMA now; ARAM, audio and
//   graphics copies later): the accessor brackets it with stores to RAM at
//   a place the compiler cannot know, so no RAM access moves across it;
// - a register read may look at RAM (the video interface shows the
//   framebuffer) but never changes it: the accessor makes the call wait for
//   every RAM store before it, and RAM loads may move across it freely;
// - the runtime is compiled apart from translated code (no link-time
//   optimisation), so the compiler never sees through the promise.
// `size` is 1, 2 or 4 (8 only stops); values are the big-endian numbers the
// guest sees. `after` is ignored: it only ties the call to what comes before.
#if defined(__GNUC__)
#define GGFQ_IO_CONST [[gnu::const]]
#else
#define GGFQ_IO_CONST
#endif
GGFQ_IO_CONST uint32_t ggfq_io_read(uint32_t address, uint32_t size, uint32_t after);
// Returns 0, which the compiler cannot know.
GGFQ_IO_CONST uint32_t ggfq_io_write(uint32_t address, uint32_t size, uint32_t value, uint32_t after);

// Always 0. Each read of it is a volatile access: compilers keep volatile
// accesses in program order among themselves, never drop or merge them, and
// cannot know the value read. Its own type keeps it apart from PPCContext's
// fields for the optimiser.
enum class GGFQIoOrder : uint32_t {};
extern const volatile GGFQIoOrder g_ggfq_io_order;

// Clang does not always inline the accessors into large loops, which costs
// more than the call saves; GCC does better deciding for itself.
#if defined(__clang__)
#define GGFQ_ACCESSOR [[gnu::always_inline]] inline
#else
#define GGFQ_ACCESSOR inline
#endif

// Host pointer to `size` (1, 2, 4 or 8) bytes of RAM at `address` through
// the other mirrors (0xC0000000 uncached, 0x00000000 physical), or null.
// The cached mirror at 0x80000000, which programs use almost always, is
// tried first by the accessors with one compare.
inline GGFQByte* ggfq_other_mirror(uint32_t address, uint32_t size) {
  uint32_t physical = address & 0x3FFFFFFFu;
  if (physical <= GGFQ_RAM_SIZE - size && (address & 0xC0000000u) != 0x40000000u) return g_ggfq_ram + physical;
  return nullptr;
}

// Offset into RAM of the cached mirror: one compare.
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

inline uint32_t ggfq_get8(GGFQByte* p) { return uint32_t(ggfq_cell(p)->b); }
inline uint32_t ggfq_get16(GGFQByte* p) { return ggfq_bswap16(uint16_t(ggfq_cell(p)->h)); }
inline uint32_t ggfq_get32(GGFQByte* p) { return ggfq_bswap32(uint32_t(ggfq_cell(p)->w)); }
inline uint64_t ggfq_get64(GGFQByte* p) { return ggfq_bswap64(uint64_t(ggfq_cell(p)->d)); }
inline void ggfq_put8(GGFQByte* p, uint8_t v) { ggfq_cell(p)->b = GGFQByte(v); }
inline void ggfq_put16(GGFQByte* p, uint16_t v) { ggfq_cell(p)->h = GGFQHalf(ggfq_bswap16(v)); }
inline void ggfq_put32(GGFQByte* p, uint32_t v) { ggfq_cell(p)->w = GGFQWord(ggfq_bswap32(v)); }
inline void ggfq_put64(GGFQByte* p, uint64_t v) { ggfq_cell(p)->d = GGFQDouble(ggfq_bswap64(v)); }
#else
// Byte by byte (other compilers type a union access like unsigned char, which
// aliases PPCContext); they merge the bytes into one access with a byte swap.
inline uint32_t ggfq_get8(GGFQByte* p) { return uint32_t(*p); }
inline uint32_t ggfq_get16(GGFQByte* p) { return (uint32_t(p[0]) << 8) | uint32_t(p[1]); }
inline uint32_t ggfq_get32(GGFQByte* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t ggfq_get64(GGFQByte* p) { return (uint64_t(ggfq_get32(p)) << 32) | ggfq_get32(p + 4); }
inline void ggfq_put8(GGFQByte* p, uint8_t v) { *p = GGFQByte(v); }
inline void ggfq_put16(GGFQByte* p, uint16_t v) {
  p[0] = GGFQByte(v >> 8);
  p[1] = GGFQByte(v);
}
inline void ggfq_put32(GGFQByte* p, uint32_t v) {
  p[0] = GGFQByte(v >> 24);
  p[1] = GGFQByte(v >> 16);
  p[2] = GGFQByte(v >> 8);
  p[3] = GGFQByte(v);
}
inline void ggfq_put64(GGFQByte* p, uint64_t v) {
  ggfq_put32(p, uint32_t(v >> 32));
  ggfq_put32(p + 4, uint32_t(v));
}
#endif

// ---- Order of RAM and register accesses ----------------------------------------

// A fence for RAM: the byte at `p` (a place the compiler cannot know) stored
// again with its own value. No load or store of RAM moves across a store to
// an unknown place, and the store cannot be dropped. `zero` is 0, so at run
// time this rewrites the byte at physical 0, which is safe because nothing
// writes RAM beside the program's own thread.
inline void ggfq_ram_fence(GGFQByte* p, uint32_t zero) { ggfq_put8(p, uint8_t(ggfq_get8(p) | zero)); }

// The compiler barrier of sync, eieio, isync, the cache-block flushes and
// invalidations, icbi and rfi (GGFQ_SYNC): RAM that the runtime wrote is
// seen after it, RAM that the program wrote before it is in place, and it
// keeps its place among register accesses.
inline void ggfq_sync() {
  uint32_t zero = uint32_t(g_ggfq_io_order);
  ggfq_ram_fence(g_ggfq_ram + zero, zero);
}

// A register read: after the RAM load at an unknown place (so after every RAM
// store before it) and after the volatile read before it; before the
// volatile read whose address it gives. Reads and writes keep their order
// through those volatile reads; a polling loop calls again each time round.
inline uint32_t ggfq_read_other(uint32_t address, uint32_t size) {
  uint32_t zero = uint32_t(g_ggfq_io_order);
  uint32_t value = ggfq_io_read(address, size, ggfq_get8(g_ggfq_ram + zero));
  (void)uint32_t((&g_ggfq_io_order)[value & zero]);
  return value;
}

// Around a const call that may change RAM (a register write; interrupt
// delivery at a safe point): two RAM fences, the first before the RAM load
// `after` the call takes (at a second unknown place, so the compiler cannot
// take the value just stored), the second at a place given by the call's
// result `done` (always 0); then the volatile read that keeps the call before
// the next register access.
struct GGFQFence {
  uint32_t zero;
  uint32_t after;
};
inline GGFQFence ggfq_fence_open() {
  uint32_t zero = uint32_t(g_ggfq_io_order);
  ggfq_ram_fence(g_ggfq_ram + zero, zero);
  uint32_t other = uint32_t(g_ggfq_io_order);
  return {zero, ggfq_get8(g_ggfq_ram + other)};
}
inline void ggfq_fence_close(GGFQFence fence, uint32_t done) {
  ggfq_ram_fence(g_ggfq_ram + (done & fence.zero), fence.zero);
  (void)uint32_t((&g_ggfq_io_order)[done & fence.zero]);
}

// A register write, between the fences.
inline void ggfq_write_other(uint32_t address, uint32_t size, uint32_t value) {
  GGFQFence fence = ggfq_fence_open();
  ggfq_fence_close(fence, ggfq_io_write(address, size, value, fence.after));
}

// The accessors: the cached mirror with one compare and the access, returning
// at once; the other mirrors and the register block after it. (Written as one
// lookup returning a pointer or null, the same test compiles into more
// instructions in loops: a few percent of translated code's speed.)
GGFQ_ACCESSOR uint32_t mem_read8(uint32_t address) {
  uint32_t offset;
  if (ggfq_in_cached_ram(address, 1, offset)) return ggfq_get8(g_ggfq_ram + offset);
  if (GGFQByte* p = ggfq_other_mirror(address, 1)) return ggfq_get8(p);
  return ggfq_read_other(address, 1);
}
GGFQ_ACCESSOR uint32_t mem_read16(uint32_t address) {
  uint32_t offset;
  if (ggfq_in_cached_ram(address, 2, offset)) return ggfq_get16(g_ggfq_ram + offset);
  if (GGFQByte* p = ggfq_other_mirror(address, 2)) return ggfq_get16(p);
  return ggfq_read_other(address, 2);
}
GGFQ_ACCESSOR uint32_t mem_read32(uint32_t address) {
  uint32_t offset;
  if (ggfq_in_cached_ram(address, 4, offset)) return ggfq_get32(g_ggfq_ram + offset);
  if (GGFQByte* p = ggfq_other_mirror(address, 4)) return ggfq_get32(p);
  return ggfq_read_other(address, 4);
}
GGFQ_ACCESSOR uint64_t mem_read64(uint32_t address) {
  uint32_t offset;
  if (ggfq_in_cached_ram(address, 8, offset)) return ggfq_get64(g_ggfq_ram + offset);
  if (GGFQByte* p = ggfq_other_mirror(address, 8)) return ggfq_get64(p);
  return ggfq_read_other(address, 8);  // stops: no 64-bit registers
}
GGFQ_ACCESSOR void mem_write8(uint32_t address, uint8_t value) {
  uint32_t offset;
  if (ggfq_in_cached_ram(address, 1, offset)) return ggfq_put8(g_ggfq_ram + offset, value);
  if (GGFQByte* p = ggfq_other_mirror(address, 1)) return ggfq_put8(p, value);
  ggfq_write_other(address, 1, value);
}
GGFQ_ACCESSOR void mem_write16(uint32_t address, uint16_t value) {
  uint32_t offset;
  if (ggfq_in_cached_ram(address, 2, offset)) return ggfq_put16(g_ggfq_ram + offset, value);
  if (GGFQByte* p = ggfq_other_mirror(address, 2)) return ggfq_put16(p, value);
  ggfq_write_other(address, 2, value);
}
GGFQ_ACCESSOR void mem_write32(uint32_t address, uint32_t value) {
  uint32_t offset;
  if (ggfq_in_cached_ram(address, 4, offset)) return ggfq_put32(g_ggfq_ram + offset, value);
  if (GGFQByte* p = ggfq_other_mirror(address, 4)) return ggfq_put32(p, value);
  ggfq_write_other(address, 4, value);
}
GGFQ_ACCESSOR void mem_write64(uint32_t address, uint64_t value) {
  uint32_t offset;
  if (ggfq_in_cached_ram(address, 8, offset)) return ggfq_put64(g_ggfq_ram + offset, value);
  if (GGFQByte* p = ggfq_other_mirror(address, 8)) return ggfq_put64(p, value);
  ggfq_write_other(address, 8, 0);  // stops: no 64-bit registers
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
