/*
 * Assembles a build-kit folder for tests by copying named files and folders into fixed places
 * under the kit directory, then writing kit.ini with key overrides applied. make_kit_folder
 * creates the folder, copies each input in turn and stops at the first failed copy, then rewrites
 * the source kit.ini into the kit. edit_kit_ini runs the same rewrite on a kit.ini that is already
 * there. Failures are reported as text in the caller's error string.
 */
#include "tests/support/kit_folder.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace tl::test {

namespace fs = std::filesystem;

namespace {

// The key of a "key = value" line, "" for comments and other lines.
std::string line_key(const std::string& line) {
  // Leading blanks are skipped and blanks before '=' are trimmed, so '  name = x' gives 'name'; a
  // line starting with '#', lacking '=' or with nothing before it gives ''.
  size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string::npos || line[begin] == '#') return "";
  size_t equals = line.find('=');
  if (equals == std::string::npos) return "";
  size_t end = line.find_last_not_of(" \t", equals - 1);
  if (end == std::string::npos || end < begin || equals == 0) return "";
  return line.substr(begin, end + 1 - begin);
}

// Rewrites `text` line by line. A line whose key has an override is replaced, scanning the
// overrides from the back so the last pair for a key wins. E.g. the lines 'a = 1', '# c', 'b=2'
// with (b,3), (b,4), (c,5) become 'a = 1', '# c', 'b = 4', 'c = 5'. Every line ends with a newline
// in the result.
bool write_ini(const std::string& path, const std::string& text,
               const std::vector<std::pair<std::string, std::string>>& overrides, std::string& error) {
  std::vector<bool> used(overrides.size(), false);
  std::string out;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::string key = line_key(line);
    bool replaced = false;
    for (size_t i = overrides.size(); i-- > 0 && !key.empty();) {
      if (overrides[i].first == key) {
        out += key + " = " + overrides[i].second + "\n";
        replaced = true;
        break;
      }
    }
    // All pairs for the replaced key count as used, so none of them is appended again at the end.
    for (size_t i = 0; i < overrides.size() && replaced; i++) used[i] = used[i] || overrides[i].first == key;
    if (!replaced) out += line + "\n";
  }
  // Missing keys are appended; of several pairs for one key the last wins.
  for (size_t i = 0; i < overrides.size(); i++) {
    if (!used[i]) out += overrides[i].first + " = " + overrides[i].second + "\n";
  }
  std::ofstream file(platform::path_from_utf8(path), std::ios::binary | std::ios::trunc);
  file << out;
  if (!file.flush()) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

// An empty source means the input was not named, and it is skipped. The recursive copy handles
// both single files and folders and overwrites files already there.
bool copy_into(const std::string& from, const fs::path& to, std::string& error) {
  if (from.empty()) return true;
  std::error_code ec;
  fs::create_directories(to.parent_path(), ec);
  fs::copy(platform::path_from_utf8(from), to,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) {
    error = "cannot copy " + from + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

bool make_kit_folder(const std::string& kit_dir, const KitFolderInputs& in, std::string& error) {
  fs::path kit = platform::path_from_utf8(kit_dir);
  std::error_code ec;
  fs::create_directories(kit, ec);
  if (ec) {
    error = "cannot create " + kit_dir + ": " + ec.message();
    return false;
  }
  // The copied recompiler keeps its own extension, e.g. '.exe', or none.
  std::string exe = platform::path_to_utf8(platform::path_from_utf8(in.dolxlate).extension());
  fs::path lib = kit / "runtime" / "lib";
  if (!copy_into(in.dolxlate, kit / ("dolxlate" + exe), error) ||
      !copy_into(in.runtime_include, kit / "runtime" / "include", error) ||
      !copy_into(in.lib_ggfq_main, lib / "libggfq_main.a", error) ||
      !copy_into(in.lib_ggfq_runtime, lib / "libggfq_runtime.a", error) ||
      !copy_into(in.lib_gc_dol, lib / "libgc_dol.a", error) ||
      !copy_into(in.lib_tl_platform, lib / "libtl_platform.a", error) ||
      (!in.lib_ggfq_display.empty() && !copy_into(in.lib_ggfq_display, lib / "libggfq_display.a", error)) ||
      (!in.lib_sdl2.empty() && !copy_into(in.lib_sdl2, lib / "libSDL2.a", error)) ||
      (!in.lib_boost_context.empty() && !copy_into(in.lib_boost_context, lib / "libboost_context.a", error))) {
    return false;
  }
  std::vector<uint8_t> ini = platform::read_whole_file(in.kit_ini);
  // An empty kit.ini counts as unreadable.
  if (ini.empty()) {
    error = "cannot read " + in.kit_ini;
    return false;
  }
  return write_ini(kit_dir + "/kit.ini", std::string(ini.begin(), ini.end()), in.overrides, error);
}

bool edit_kit_ini(const std::string& kit_dir, const std::vector<std::pair<std::string, std::string>>& overrides,
                  std::string& error) {
  std::string path = kit_dir + "/kit.ini";
  std::vector<uint8_t> ini = platform::read_whole_file(path);
  if (ini.empty()) {
    error = "cannot read " + path;
    return false;
  }
  return write_ini(path, std::string(ini.begin(), ini.end()), overrides, error);
}

}  // namespace tl::test
