/*
 * Reads and writes the launcher's settings as "key=value" lines. load_settings splits the file at
 * line feeds and hands each line to apply_line, which sets only the fields whose key it knows, so
 * unknown or missing keys leave the record as it was. save_settings first refuses any value that
 * would break the line format (fits_one_line), then writes the fixed keys, and adds installed_sha1
 * only when installed_disc_sha1 differs from rom_sha1.
 */
#include "launcher/settings.h"

#include <string_view>

#include "platform/platform.h"
#include "platform/write_error.h"

namespace launcher {
namespace {

// One line "key=value" applied to `settings`; anything else is ignored.
void apply_line(LauncherSettings& settings, std::string_view line) {
  if (line.empty()) return;
  // The first '=' splits key from value, so a value may itself hold '=': "rom_path=a=b" gives
  // rom_path "a=b".
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view key = line.substr(0, eq);
  std::string value(line.substr(eq + 1));
  // Drops the one carriage return that a CRLF line end leaves behind.
  if (!value.empty() && value.back() == '\r') value.pop_back();
  // Only exactly "1" turns a flag on; "true", "0" and an empty value all give false.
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
  } else if (key == "installed_sha1") {
    settings.installed_sha1 = value;
  }
}

}  // namespace

std::string installed_disc_sha1(const LauncherSettings& settings) {
  if (!settings.installed) return {};
  // An empty installed_sha1 means the installed files came from the disc in rom_sha1.
  return settings.installed_sha1.empty() ? settings.rom_sha1 : settings.installed_sha1;
}

// The length 3 puts the NUL into the searched set; a plain string literal would end before it.
bool fits_one_line(const std::string& value) { return value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; }

bool load_settings(LauncherSettings& settings, const std::string& path, std::string& error) {
  std::string text;
  if (!platform::read_regular_file(path, kSettingsFileLimit, text, error)) {
    if (!error.empty()) error = "cannot read settings: " + error;
    return false;
  }
  // Lines end at a line feed (the last one needs none); a carriage return
  // before it belongs to the value and is dropped there.
  std::string_view rest(text);
  while (!rest.empty()) {
    // npos on a last line with no line feed; substr(0, npos) then takes the rest.
    const size_t end = rest.find('\n');
    apply_line(settings, rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return true;
}

bool save_settings(const LauncherSettings& settings, const std::string& path, std::string& error) {
  if (!fits_one_line(settings.rom_path) || !fits_one_line(settings.rom_sha1) || !fits_one_line(settings.game_id) ||
      !fits_one_line(settings.installed_sha1)) {
    error = "cannot save settings: " + path + " (a value holds a line break or a NUL character)";
    return false;
  }
  std::string text;
  text += "rom_path=" + settings.rom_path + "\n";
  text += "rom_sha1=" + settings.rom_sha1 + "\n";
  text += "game_id=" + settings.game_id + "\n";
  text += std::string("installed=") + (settings.installed ? "1" : "0") + "\n";
  text += std::string("close_on_launch=") + (settings.close_on_launch ? "1" : "0") + "\n";
  text += std::string("fullscreen=") + (settings.fullscreen ? "1" : "0") + "\n";
  const std::string installed_from = installed_disc_sha1(settings);
  // Written only when it differs from rom_sha1, so a file without this line loads back to the same
  // installed_disc_sha1.
  if (!installed_from.empty() && installed_from != settings.rom_sha1) text += "installed_sha1=" + installed_from + "\n";
  const std::error_code written = platform::write_file_replacing(path, text, true);
  if (written) {
    error = "cannot save settings: " + path + " (" + platform::write_error_reason(written) + ")";
    return false;
  }
  return true;
}

}  // namespace launcher
