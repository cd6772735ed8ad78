// Arbitrary bytes as a plain image file: open it as a disc, read its files and
// its main.dol. Must never crash, leak or read out of bounds.
#include <cstdint>
#include <string>
#include <vector>

#include "disc/disc_image.h"
#include "disc/dol.h"
#include "fuzz/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tl::fuzz::ScratchFile scratch("open_disc_fuzz", ".iso");
  if (!scratch.write(data, size)) return 0;
  std::string error;
  std::unique_ptr<gc::DiscImage> disc = gc::open_disc(scratch.path(), error);
  if (!disc) {
    if (error.empty()) __builtin_trap();  // a failure must say why
    return 0;
  }
  size_t checked = 0;
  for (const gc::FileEntry& file : disc->files) {
    if (checked++ == 64) break;
    if (file.is_dir) continue;
    if (disc->find_file(file.path) == nullptr) __builtin_trap();
    const uint64_t length = file.size < 65536 ? file.size : 65536;
    if (disc->read_bytes(file.offset, length).size() != length) __builtin_trap();  // inside the image by check
  }
  gc::DolImage dol;
  if (gc::parse_dol(disc->read_dol_bytes(), dol, error)) {
    uint32_t word = 0;
    if (!dol.section_at(dol.entry)) __builtin_trap();
    dol.read_u32(dol.entry, word);
    std::vector<uint8_t> ram(0x10000);
    dol.load_into(ram.data(), ram.size());
  }
  return 0;
}
