#include "launcher/settings.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/platform.h"

namespace launcher {
namespace {

// One line "key=value" applied to `settings`; anything else is ignored.
void apply_line(LauncherSettings& settings, const std::string& line) {
  if (line.empty()) return;
  size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  std::string key = line.substr(0, eq);
  std::string value = line.substr(eq + 1);
  if (!value.empty() && value.back() == '\r') value.pop_back();
  bool flag = value == "1";
  if (key == "rom_path") {
    settings.rom_path = value;
  } else if (key == "rom_sha1") {
    settings.rom_sha1 = value;
  } else if (key == "game_id") {
    settings.game_id = value;
  } else if (key == "installed") {
    settings.installed = flag;
  } else if (key == "close_on_launch") {
    settings.close_on_launch = flag;
  } else if (key == "fullscreen") {
    settings.fullscreen = flag;
  }
}

}  // namespace

bool load_settings(LauncherSettings& settings, const std::string& path) {
  std::FILE* file = platform::open_file(path, "r");
  if (!file) return false;
  std::string line;
  int c;
  while ((c = std::fgetc(file)) != EOF) {
    if (c == '\n') {
      apply_line(settings, line);
      line.clear();
    } else {
      line.push_back(static_cast<char>(c));
    }
  }
  apply_line(settings, line);
  std::fclose(file);
  return true;
}

bool save_settings(const LauncherSettings& settings, const std::string& path) {
  // The new contents go to a file beside the old one and replace it in one
  // rename, so a failed or interrupted write leaves the previous settings.
  std::string temp_path = path + ".new";
  std::FILE* file = platform::open_file(temp_path, "w");
  if (!file) return false;
  std::fprintf(file, "rom_path=%s\n", settings.rom_path.c_str());
  std::fprintf(file, "rom_sha1=%s\n", settings.rom_sha1.c_str());
  std::fprintf(file, "game_id=%s\n", settings.game_id.c_str());
  std::fprintf(file, "installed=%d\n", settings.installed ? 1 : 0);
  std::fprintf(file, "close_on_launch=%d\n", settings.close_on_launch ? 1 : 0);
  std::fprintf(file, "fullscreen=%d\n", settings.fullscreen ? 1 : 0);
  bool ok = std::fflush(file) == 0 && !std::ferror(file);
  ok = std::fclose(file) == 0 && ok;
  std::error_code ec;
  if (ok) {
    std::filesystem::rename(platform::path_from_utf8(temp_path), platform::path_from_utf8(path), ec);
    if (!ec) return true;
  }
  std::filesystem::remove(platform::path_from_utf8(temp_path), ec);
  return false;
}

}  // namespace launcher
