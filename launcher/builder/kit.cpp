#include "launcher/builder/kit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/platform.h"

namespace builder {

namespace {

// Trailing TAB, CR and SPACE, then leading SPACE and TAB.
std::string trim_blanks(const std::string& text) {
  size_t end = text.find_last_not_of("\t\r ");
  if (end == std::string::npos) return "";
  size_t begin = text.find_first_not_of(" \t");
  return text.substr(begin, end + 1 - begin);
}

// Runs of non-blank characters; no quoting.
std::vector<std::string> split_words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream stream(text);
  std::string word;
  while (stream >> word) words.push_back(word);
  return words;
}

// Every "kit:" becomes the kit folder and a slash.
std::string expand_kit_prefix(std::string value, const std::string& dir) {
  const std::string prefix = "kit:";
  size_t at;
  while ((at = value.find(prefix)) != std::string::npos) value.replace(at, prefix.size(), dir + "/");
  return value;
}

std::vector<std::string> expanded_words(const std::string& value, const std::string& dir) {
  std::vector<std::string> words = split_words(value);
  for (std::string& word : words) word = expand_kit_prefix(word, dir);
  return words;
}

// `dir` and a relative `name` with one separator between them. Joined as text
// after the folder so that forms the system reads as rooted ("C:x", "\x" on
// Windows) still land inside the folder.
std::string join_below(const std::string& dir, const std::string& name) {
  std::filesystem::path joined = platform::path_from_utf8(dir);
  if (joined.has_filename()) joined += std::filesystem::path::preferred_separator;
  joined += platform::path_from_utf8(name);
  return platform::path_to_utf8(joined);
}

}  // namespace

bool BuildKit::has_compiler() const {
  if (compiler.empty()) return false;
  std::error_code ec;
  auto status = std::filesystem::status(platform::path_from_utf8(compiler), ec);
  return !ec && std::filesystem::exists(status);
}

bool load_build_kit(const std::string& kit_dir, BuildKit& kit, std::string& error) {
  std::ifstream file(platform::path_from_utf8(kit_dir + "/kit.ini"));
  if (!file) {
    error = "build kit not found";
    return false;
  }
  kit = BuildKit{};
  kit.dir = kit_dir;
  std::string compiler;
  std::string line;
  while (std::getline(file, line)) {
    line = trim_blanks(line);
    if (line.empty() || line[0] == '#') continue;
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    std::string key = trim_blanks(line.substr(0, equals));
    std::string value = trim_blanks(line.substr(equals + 1));
    if (key == "recomp") {
      kit.recomp = expand_kit_prefix(value, kit.dir);
    } else if (key == "symbols") {
      kit.symbols = expand_kit_prefix(value, kit.dir);
    } else if (key == "toolchain_dir") {
      kit.toolchain_dir = expand_kit_prefix(value, kit.dir);
    } else if (key == "toolchain_url") {
      kit.toolchain_url = value;
    } else if (key == "toolchain_sha256") {
      kit.toolchain_sha256 = value;
    } else if (key == "toolchain_name") {
      kit.toolchain_name = value;
    } else if (key == "toolchain_skip") {
      kit.toolchain_skip = split_words(value);
    } else if (key == "toolchain_size_mb") {
      long long mb = std::strtoll(value.c_str(), nullptr, 10);
      kit.toolchain_size_mb = static_cast<int32_t>(std::clamp<long long>(mb, INT32_MIN, INT32_MAX));
    } else if (key == "compiler") {
      compiler = value;
    } else if (key == "compiler_flags") {
      kit.compiler_flags = split_words(value);
    } else if (key == "cxxflags") {
      kit.cxxflags = expanded_words(value, kit.dir);
    } else if (key == "link") {
      kit.link = expanded_words(value, kit.dir);
    }
  }
  if (kit.recomp.empty() || kit.toolchain_dir.empty() || compiler.empty() || kit.link.empty()) {
    error = "build kit settings are incomplete (kit.ini)";
    return false;
  }
  kit.compiler = platform::is_absolute_path(compiler) ? compiler : join_below(kit.toolchain_dir, compiler);
  return true;
}

}  // namespace builder
