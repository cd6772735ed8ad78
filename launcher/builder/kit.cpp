#include "launcher/builder/kit.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "launcher/builder/path_join.h"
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

// A leading "kit:" becomes the kit folder and a slash, once; a "kit:"
// anywhere else (also one inside the kit folder's own path) stays as it is.
std::string expand_kit_prefix(const std::string& value, const std::string& dir) {
  const std::string prefix = "kit:";
  if (value.compare(0, prefix.size(), prefix) != 0) return value;
  return dir + "/" + value.substr(prefix.size());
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

// The folder `path` names, absolute, with links, "." and ".." resolved as far
// as it exists (the rest lexically).
std::filesystem::path resolved_folder(const std::string& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(platform::path_from_utf8(path), ec);
  if (ec) return {};
  std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) resolved = absolute.lexically_normal();
  while (!resolved.has_filename() && resolved.has_relative_path()) resolved = resolved.parent_path();
  return resolved;
}

// True when a link that leads nowhere yet stands on the way from `folder`
// down to `path` (resolving cannot tell where it would lead once its target
// is made).
bool dangling_link_below(const std::filesystem::path& folder, const std::filesystem::path& path) {
  std::filesystem::path at = folder;
  auto [folder_at, path_at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  for (; path_at != path.end(); ++path_at) {
    at /= *path_at;
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(at, ec)) &&
        !std::filesystem::exists(std::filesystem::status(at, ec)))
      return true;
  }
  return false;
}

// `path` names a folder strictly below `folder` once both are resolved.
bool lies_below(const std::string& path, const std::string& folder) {
  const std::filesystem::path inner = resolved_folder(path);
  const std::filesystem::path outer = resolved_folder(folder);
  if (inner.empty() || outer.empty()) return false;
  auto [outer_at, inner_at] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return outer_at == outer.end() && inner_at != inner.end() && !dangling_link_below(outer, inner);
}

// Reading kit.ini stops here: a settings file, not a data file.
constexpr uint64_t kKitFileLimit = 1u << 20;

}  // namespace

bool BuildKit::has_compiler() const {
  if (compiler.empty()) return false;
  std::error_code ec;
  auto status = std::filesystem::status(platform::path_from_utf8(compiler), ec);
  return !ec && std::filesystem::exists(status);
}

bool load_build_kit(const std::string& kit_dir, BuildKit& kit, std::string& error) {
  std::string text;
  if (!platform::read_regular_file(kit_dir + "/kit.ini", kKitFileLimit, text, error)) {
    if (error.empty()) error = "build kit not found";
    return false;
  }
  std::istringstream file(text);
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
  // The link must name the game's objects, exactly once: without them it
  // makes a game with no game code in it.
  const auto objs = std::count(kit.link.begin(), kit.link.end(), std::string("{objs}"));
  if (kit.recomp.empty() || kit.toolchain_dir.empty() || compiler.empty() || objs != 1) {
    error = "build kit settings are incomplete (kit.ini)";
    return false;
  }
  // A downloaded toolchain is unpacked there, replacing what was there: it
  // must be a folder of the kit's own, never the kit, its parent or a folder
  // elsewhere.
  kit.toolchain_dir = without_trailing_separators(kit.toolchain_dir);
  if (!lies_below(kit.toolchain_dir, kit.dir)) {
    error = "toolchain_dir must lie inside the build kit (kit.ini)";
    return false;
  }
  kit.compiler = platform::is_absolute_path(compiler) ? compiler : join_below(kit.toolchain_dir, compiler);
  return true;
}

std::vector<std::string> link_command(const BuildKit& kit, const std::vector<std::string>& objects,
                                      const std::string& output) {
  std::vector<std::string> args = {kit.compiler};
  args.insert(args.end(), kit.compiler_flags.begin(), kit.compiler_flags.end());
  for (const std::string& token : kit.link) {
    if (token == "{objs}") {
      args.insert(args.end(), objects.begin(), objects.end());
    } else {
      args.push_back(token);
    }
  }
  args.insert(args.end(), {"-o", output});
  return args;
}

}  // namespace builder
