// launcher.ini: what the launcher remembers between runs.
#pragma once

#include <cstdint>
#include <string>

namespace launcher {

struct LauncherSettings {
  std::string rom_path;
  std::string rom_sha1;
  std::string game_id;
  bool installed = false;
  bool close_on_launch = true;
  bool fullscreen = false;
  // The disc the installed pair was copied from, when it is not the
  // remembered one (rom_sha1): another disc was verified since, and the pair
  // on disk stays installed until an install replaces it. Empty means
  // rom_sha1. Written as a seventh line only in that case, so files of
  // earlier launchers read the same and the usual file keeps six lines.
  std::string installed_sha1;
};

// The SHA-1 of the disc the installed files came from ("" when nothing is
// installed).
std::string installed_disc_sha1(const LauncherSettings& settings);

// A settings file is a few short lines; anything larger is not one.
constexpr uint64_t kSettingsFileLimit = 1u << 20;

// Reads `path` over the values in `settings` (keys the file lacks keep
// theirs). False when there is no such file (`error` empty) or it cannot be
// read: not a regular file, larger than kSettingsFileLimit, a read error
// (`error` says which, naming the file; the record is then untouched).
bool load_settings(LauncherSettings& settings, const std::string& path, std::string& error);
// Writes the six lines (and installed_sha1 when it applies); the previous file survives a failed write. A value
// holding a line break or a NUL is never written. On failure `error` is
// "cannot save settings: PATH (reason)".
bool save_settings(const LauncherSettings& settings, const std::string& path, std::string& error);

// True when `value` can be stored as one line of the file (no CR, LF or NUL).
bool fits_one_line(const std::string& value);

}  // namespace launcher
