// Arbitrary bytes as build-kit/kit.ini, read as the launcher reads it at
// start. Checks what a kit that loads promises the build: the required keys
// set, a link line with exactly one "{objs}", and a toolchain folder inside
// the kit; and that a kit that does not load says why.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "fuzz/scratch_file.h"
#include "launcher/builder/kit.h"

namespace {

namespace fs = std::filesystem;

// The kit folder of this process, removed with its kit.ini at exit.
struct KitFolder {
  tl::fuzz::ScratchFile name{"kit_ini_fuzz", ".kit"};
  bool made = false;
  KitFolder() {
    std::error_code ec;
    made = fs::create_directories(name.path(), ec) && !ec;
  }
  ~KitFolder() {
    std::error_code ec;
    fs::remove_all(name.path(), ec);
  }
};

fs::path resolved(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(path, ec), ec);
  return p.lexically_normal();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const KitFolder folder;
  if (!folder.made) return 0;
  const std::string ini = folder.name.path() + "/kit.ini";
  std::FILE* file = std::fopen(ini.c_str(), "wb");
  if (!file) return 0;
  if (size) std::fwrite(data, 1, size, file);
  if (std::fclose(file) != 0) return 0;

  builder::BuildKit kit;
  std::string error;
  if (!builder::load_build_kit(folder.name.path(), kit, error)) {
    if (error.empty()) std::abort();
    return 0;
  }
  int objs = 0;
  for (const std::string& token : kit.link) objs += token == "{objs}";
  if (objs != 1) std::abort();
  if (kit.recomp.empty() || kit.compiler.empty() || kit.toolchain_dir.empty()) std::abort();
  const fs::path relative = resolved(kit.toolchain_dir).lexically_relative(resolved(kit.dir));
  if (relative.empty() || *relative.begin() == "..") std::abort();
  return 0;
}
