// launcher.ini: what the launcher remembers between runs.
#pragma once

#include <string>

namespace launcher {

struct LauncherSettings {
  std::string rom_path;
  std::string rom_sha1;
  std::string game_id;
  bool installed = false;
  bool close_on_launch = true;
  bool fullscreen = false;
};

// Reads `path` over the values in `settings` (keys the file lacks keep
// theirs). False when the file cannot be opened.
bool load_settings(LauncherSettings& settings, const std::string& path);
// Writes all six lines; the previous file survives a failed write.
bool save_settings(const LauncherSettings& settings, const std::string& path);

}  // namespace launcher
