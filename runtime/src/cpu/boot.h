// The state the console's boot program leaves for a game: low memory (the
// disc header, memory and clock facts, the arena, the file table and bi2
// loaded below the top of memory, the time base's calendar preset) and the
// processor's registers at the entry point.
#pragma once

#include <cstdint>
#include <string>

#include <ggfq/ppc_context.h>

#include "disc/dol.h"

namespace ggfq {

// Sets up low memory and `ctx`'s registers at entry for the game data in
// `data_dir` (sys/boot.bin, sys/bi2.bin, sys/fst.bin through the disc's own
// reads). `program_end` is the end of the loaded program (physical): the file
// table must fit above it. Without sys/boot.bin the disc's fields stay zero
// (test programs run that way). False with `error` (one line) when the disc's
// system files cannot be read or the file table does not fit.
bool boot_console(PPCContext& ctx, const std::string& data_dir, uint32_t program_end, std::string& error);

// The end of a program's sections and BSS, as a physical address.
inline uint32_t program_end(const gc::DolImage& dol) {
  uint32_t end = 0;
  auto extend = [&end](uint32_t address, uint32_t size) {
    uint32_t last = (address & 0x3FFFFFFFu) + size;
    if (size != 0 && last > end) end = last;
  };
  for (const gc::DolSection& s : dol.sections) extend(s.address, s.size);
  extend(dol.bss_address, dol.bss_size);
  return end;
}

}  // namespace ggfq
