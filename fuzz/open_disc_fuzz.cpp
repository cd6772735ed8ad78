// Arbitrary bytes as a plain image file: open it as a disc, read its files and
// its main.dol. Must never crash, leak or read out of bounds.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "disc/disc_image.h"
#include "disc/dol.h"

namespace {

// One scratch file per process, removed when the fuzzer exits.
struct ScratchFile {
  ScratchFile() {
    std::random_device rd;
    path = (std::filesystem::temp_directory_path() / ("open_disc_fuzz_" + std::to_string(rd()) + ".iso")).string();
  }
  ~ScratchFile() { std::remove(path.c_str()); }
  std::string path;
};

const std::string& image_path() {
  static const ScratchFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = image_path();
  {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
  }
  std::string error;
  std::unique_ptr<gc::DiscImage> disc = gc::open_disc(path, error);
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
