// Low memory and the registers at the game's entry point, as the console's
// boot program and the disc's apploader leave them.
#include "runtime/src/cpu/boot.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

#include <ggfq/recomp_hooks.h>

#include "disc/bytes.h"
#include "platform/platform.h"
#include "runtime/src/devices/disc_data.h"

namespace ggfq {

namespace {

// Low memory (offsets from 0x80000000).
constexpr uint32_t kDiscId = 0x00, kDiscIdSize = 0x20;
constexpr uint32_t kBootMagic = 0x20, kBootVersion = 0x24, kMemorySize = 0x28, kConsoleType = 0x2C;
constexpr uint32_t kArenaLow = 0x30, kArenaHigh = 0x34, kFileTable = 0x38, kFileTableSize = 0x3C;
constexpr uint32_t kCurrentContextPhysical = 0xC0, kPreviousInterruptMask = 0xC4, kInterruptMask = 0xC8;
constexpr uint32_t kTvMode = 0xCC, kAramSize = 0xD0, kCurrentContext = 0xD4, kRamEnd = 0xEC;
constexpr uint32_t kSimulatedMemorySize = 0xF0, kBi2Address = 0xF4, kBusClock = 0xF8, kCoreClock = 0xFC;
constexpr uint32_t kHandlerTable = 0x3000, kHandlerTableSize = 15 * 4;
constexpr uint32_t kLoaderCleared = 0x30C8, kLoaderClearedSize = 12;
constexpr uint32_t kTimeBasePreset = 0x30D8;

// What the boot program reports there.
constexpr uint32_t kBootMagicValue = 0x0D15EA5Eu;
constexpr uint32_t kBootVersionValue = 1;
constexpr uint32_t kRetailConsole = 3;
constexpr uint32_t kTvModeNtsc = 0;  // the game's region is not looked at: see docs/runtime.md
constexpr uint32_t kAramBytes = 0x01000000u;
constexpr uint32_t kBusHz = 162000000u, kCoreHz = 486000000u;
constexpr uint64_t kTimeBaseHz = kBusHz / 4;
// Left by the console's own boot program at run time; a game's OS overwrites them.
constexpr uint32_t kIplContextPhysical = 0x015D47F8u, kIplPreviousInterruptMask = 0xF8248360u;

// Registers at entry.
constexpr uint32_t kMsrAtEntry = 0x00002032u;  // FP, IR, DR, RI; external interrupts off
constexpr uint32_t kSprHid0 = 1008, kSprHid1 = 1009, kSprHid2 = 920, kSprHid4 = 1011;
constexpr uint32_t kHid0AtEntry = 0x0011C464u, kHid1AtEntry = 0x80000000u, kHid2AtEntry = 0xE0000000u;
constexpr uint32_t kSprIbat0u = 528, kSprIbat0l = 529, kSprDbat0u = 536, kSprDbat0l = 537;
constexpr uint32_t kSprDbat1u = 538, kSprDbat1l = 539;
constexpr uint32_t kBatCachedUpper = 0x80001FFFu, kBatCachedLower = 0x00000002u;
constexpr uint32_t kBatUncachedUpper = 0xC0001FFFu, kBatUncachedLower = 0x0000002Au;

// The disc's system area.
constexpr uint32_t kHeaderSize = 0x440, kBi2Offset = 0x440, kBi2Size = 0x2000;
constexpr uint32_t kHeaderFileTableOffset = 0x424, kHeaderFileTableSize = 0x428, kHeaderFileTableMax = 0x42C;
constexpr uint32_t kBi2SimulatedMemorySize = 0x04;

// The stack at entry needs room between the program and what lies below the
// top of memory; the program's own start-up moves it anyway.
constexpr uint32_t kStackRoom = 0x10000u;

uint8_t* ram() { return reinterpret_cast<uint8_t*>(g_ggfq_ram); }
void put32(uint32_t offset, uint32_t value) { gc::store_be32(ram() + offset, value); }

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t year_of_era = year - era * 400;
  int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// Time-base ticks from 2000-01-01 00:00 to now on the host's clock, in local
// time (the console's clock shows the time of its room), 0 before 2000.
uint64_t ticks_since_2000() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto fraction = std::chrono::duration_cast<std::chrono::nanoseconds>(now - std::chrono::system_clock::from_time_t(seconds));
  int64_t since_1970 = int64_t(seconds);
  if (const std::tm* local = std::localtime(&seconds)) {
    since_1970 = days_from_civil(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday) * 86400 +
                 local->tm_hour * 3600 + local->tm_min * 60 + local->tm_sec;
  }
  int64_t since_2000 = since_1970 - days_from_civil(2000, 1, 1) * 86400;
  if (since_2000 < 0) return 0;
  uint64_t ns = uint64_t(std::max<int64_t>(0, fraction.count()));
  return uint64_t(since_2000) * kTimeBaseHz + ns * 81 / 2000;
}

// False when the game data has no disc header at all (a test program's data).
bool has_disc_header(const std::string& data_dir) {
  std::error_code error;
  std::FILE* f = platform::open_regular_file(data_dir + "/sys/boot.bin", "rb", error);
  if (f) std::fclose(f);
  return f || error != std::errc::no_such_file_or_directory;
}

struct Placement {
  uint32_t file_table = 0, file_table_max = 0, bi2 = 0;
  uint32_t arena_high = GGFQ_RAM_SIZE, stack_top = GGFQ_RAM_SIZE;
};

// Loads the disc's header bytes, the file table and bi2 into RAM.
bool load_disc(const std::string& data_dir, uint32_t program_end, Placement& at, std::string& error) {
  DiscData disc;
  disc.reset(data_dir);
  uint8_t header[kHeaderSize], bi2[kBi2Size];
  if (!disc.read(0, header, kHeaderSize, error) || !disc.read(kBi2Offset, bi2, kBi2Size, error)) return false;
  uint32_t offset = gc::load_be32(header + kHeaderFileTableOffset);
  uint32_t size = gc::load_be32(header + kHeaderFileTableSize);
  uint32_t max_size = gc::load_be32(header + kHeaderFileTableMax);
  // The apploader keeps room for the table's maximum size (a table never
  // smaller than itself), 32-byte aligned, right below the top of memory.
  uint32_t max_bytes = std::max(size, max_size);
  uint64_t space = (uint64_t(max_bytes) + 31) & ~uint64_t(31);
  uint64_t needed = space + kBi2Size + kStackRoom + program_end;
  if (needed > GGFQ_RAM_SIZE) {
    char text[128];
    std::snprintf(text, sizeof text, "the disc's file table (%llu bytes) does not fit in memory above the program",
                  static_cast<unsigned long long>(space));
    error = text;
    return false;
  }
  at.file_table = GGFQ_RAM_SIZE - uint32_t(space);
  at.file_table_max = max_bytes;
  at.bi2 = at.file_table - kBi2Size;
  at.arena_high = at.file_table;
  at.stack_top = at.bi2;
  std::memset(ram() + at.bi2, 0, kBi2Size + space);
  if (!disc.read(offset, ram() + at.file_table, size, error)) return false;
  std::memcpy(ram() + at.bi2, bi2, kBi2Size);
  std::memcpy(ram() + kDiscId, header, kDiscIdSize);
  return true;
}

}  // namespace

bool boot_console(PPCContext& ctx, const std::string& data_dir, uint32_t program_end, std::string& error) {
  // The debugger's area, the OS's variables, its handler table and the words
  // the loaders clear.
  std::memset(ram(), 0, 0x100);
  std::memset(ram() + kHandlerTable, 0, kHandlerTableSize);
  std::memset(ram() + kLoaderCleared, 0, kLoaderClearedSize);

  Placement at;
  bool disc = has_disc_header(data_dir);
  if (disc && !load_disc(data_dir, program_end, at, error)) return false;
  uint32_t simulated_size = GGFQ_RAM_SIZE;
  if (disc) {
    uint32_t from_bi2 = gc::load_be32(ram() + at.bi2 + kBi2SimulatedMemorySize);
    if (from_bi2 != 0 && from_bi2 <= GGFQ_RAM_SIZE) simulated_size = from_bi2;
  }

  put32(kBootMagic, kBootMagicValue);
  put32(kBootVersion, kBootVersionValue);
  put32(kMemorySize, GGFQ_RAM_SIZE);
  put32(kConsoleType, kRetailConsole);
  put32(kArenaLow, 0);
  put32(kArenaHigh, 0x80000000u + at.arena_high);
  put32(kFileTable, disc ? 0x80000000u + at.file_table : 0);
  put32(kFileTableSize, at.file_table_max);
  put32(kCurrentContextPhysical, kIplContextPhysical);
  put32(kPreviousInterruptMask, kIplPreviousInterruptMask);
  put32(kInterruptMask, 0);
  put32(kTvMode, kTvModeNtsc);
  put32(kAramSize, kAramBytes);
  put32(kCurrentContext, 0);
  put32(kRamEnd, 0x80000000u + GGFQ_RAM_SIZE);
  put32(kSimulatedMemorySize, simulated_size);
  put32(kBi2Address, disc ? 0x80000000u + at.bi2 : 0);
  put32(kBusClock, kBusHz);
  put32(kCoreClock, kCoreHz);
  // The calendar time is the time base plus this.
  gc::store_be64(ram() + kTimeBasePreset, ticks_since_2000() - ggfq_timebase());

  ctx.msr = kMsrAtEntry;
  const uint32_t sprs[][2] = {
      {kSprHid0, kHid0AtEntry},         {kSprHid1, kHid1AtEntry},         {kSprHid2, kHid2AtEntry},
      {kSprHid4, 0},                    {kSprIbat0u, kBatCachedUpper},    {kSprIbat0l, kBatCachedLower},
      {kSprDbat0u, kBatCachedUpper},    {kSprDbat0l, kBatCachedLower},    {kSprDbat1u, kBatUncachedUpper},
      {kSprDbat1l, kBatUncachedLower},
  };
  for (const auto& s : sprs) ggfq_mtspr(ctx, s[0], s[1]);
  // A 16-byte aligned stack with room for a back chain, which ends there.
  ctx.r[1] = 0x80000000u + at.stack_top - 0x10u;
  put32(at.stack_top - 0x10u, 0);
  return true;
}

}  // namespace ggfq
