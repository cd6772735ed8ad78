// Arbitrary bytes as launcher.ini, read as the launcher reads it at start.
// What it reads must survive being written and read again unchanged, or be
// refused by the writer because a value cannot be one line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/scratch_file.h"
#include "launcher/settings.h"

namespace {

bool same(const launcher::LauncherSettings& a, const launcher::LauncherSettings& b) {
  return a.rom_path == b.rom_path && a.rom_sha1 == b.rom_sha1 && a.game_id == b.game_id &&
         a.installed == b.installed && a.close_on_launch == b.close_on_launch && a.fullscreen == b.fullscreen &&
         launcher::installed_disc_sha1(a) == launcher::installed_disc_sha1(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tl::fuzz::ScratchFile input("launcher_ini_fuzz", ".ini");
  static const tl::fuzz::ScratchFile output("launcher_ini_fuzz", ".saved.ini");
  if (!input.write(data, size)) return 0;

  launcher::LauncherSettings read;
  std::string error;
  if (!launcher::load_settings(read, input.path(), error)) {
    // The file exists and is small: it is read.
    if (size <= launcher::kSettingsFileLimit) std::abort();
    return 0;
  }
  const bool one_line = launcher::fits_one_line(read.rom_path) && launcher::fits_one_line(read.rom_sha1) &&
                        launcher::fits_one_line(read.game_id) && launcher::fits_one_line(read.installed_sha1);
  if (!launcher::save_settings(read, output.path(), error)) {
    if (one_line) std::abort();
    return 0;
  }
  if (!one_line) std::abort();
  // Defaults unlike the loaded values' defaults, so every key must be written.
  launcher::LauncherSettings again;
  again.close_on_launch = !read.close_on_launch;
  again.installed = !read.installed;
  again.fullscreen = !read.fullscreen;
  if (!launcher::load_settings(again, output.path(), error) || !same(read, again)) std::abort();
  return 0;
}
