// A temporary folder laid out like an installation of the launcher: the
// known-dumps list, fixture disc images, settings, and whatever a test adds.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "disc/sha1.h"
#include "launcher/app.h"
#include "platform/platform.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace tl::test {

// The file at `path` read in text mode, so line ends look the same on every
// system; "<missing>" when it cannot be opened.
inline std::string read_text_file(const std::string& path) {
  std::FILE* file = platform::open_file(path, "r");
  if (!file) return "<missing>";
  std::string text;
  int c;
  while ((c = std::fgetc(file)) != EOF) text.push_back(static_cast<char>(c));
  std::fclose(file);
  return text;
}

class InstallFolder {
 public:
  TempDir temp;
  std::string root = platform::path_to_utf8(temp.path());

  std::string path(const std::string& name) const { return root + "/" + name; }
  std::filesystem::path fs_path(const std::string& name) const { return platform::path_from_utf8(path(name)); }
  bool exists(const std::string& name) const { return std::filesystem::exists(fs_path(name)); }

  void write_text(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(fs_path(name).parent_path());
    write_bytes(path(name), std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::string read_text(const std::string& name) const { return read_text_file(path(name)); }

  // Writes a plain image of `recipe` and returns its SHA-1 as hex.
  std::string write_image(const std::string& name, const DiscRecipe& recipe) const {
    std::vector<uint8_t> bytes = build_disc_bytes(recipe);
    write_bytes(path(name), bytes);
    return digest(bytes);
  }
  static std::string digest(const std::vector<uint8_t>& bytes) {
    gc::Sha1 sha;
    sha.update(bytes.data(), bytes.size());
    return gc::to_hex(sha.finish());
  }

  // A launcher.ini in the written form.
  static std::string ini(const std::string& rom_path, const std::string& sha1, const std::string& id, bool installed,
                         bool close_on_launch = true, bool fullscreen = false) {
    return "rom_path=" + rom_path + "\nrom_sha1=" + sha1 + "\ngame_id=" + id + "\ninstalled=" +
           (installed ? "1" : "0") + "\nclose_on_launch=" + (close_on_launch ? "1" : "0") +
           "\nfullscreen=" + (fullscreen ? "1" : "0") + "\n";
  }
};

// Waits (bounded) until the app's task is over; false when it did not end.
inline bool finish_task(launcher::LauncherApp& app, int milliseconds = 60000) {
  return app.wait_for_task_for(milliseconds);
}

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Polls `condition` every millisecond for at most `milliseconds`.
template <typename Condition>
bool wait_until(Condition condition, int milliseconds = 20000) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace tl::test
