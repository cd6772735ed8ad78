// Build kit settings: build-kit/kit.ini read into a BuildKit record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace builder {

struct BuildKit {
  std::string dir;
  std::string recomp;
  std::string symbols;
  std::string toolchain_dir;
  std::string toolchain_url;
  std::string toolchain_sha256;
  std::string toolchain_name;
  std::vector<std::string> toolchain_skip;
  int32_t toolchain_size_mb = 0;
  std::string compiler;
  std::vector<std::string> compiler_flags;
  std::vector<std::string> cxxflags;
  std::vector<std::string> link;

  // `compiler` is set and something exists at that path.
  bool has_compiler() const;
};

// Reads `kit_dir` + "/kit.ini" into `kit`. False with "build kit not found"
// (or why an existing kit.ini cannot be read: not a regular file, too large),
// "build kit settings are incomplete (kit.ini)" (a required key is missing,
// or `link` has not exactly one "{objs}"), or "toolchain_dir must lie inside
// the build kit (kit.ini)".
bool load_build_kit(const std::string& kit_dir, BuildKit& kit, std::string& error);

// The link's command line: the compiler, its flags, then `link` with
// "{objs}" replaced by `objects`, then "-o" `output`.
std::vector<std::string> link_command(const BuildKit& kit, const std::vector<std::string>& objects,
                                      const std::string& output);

}  // namespace builder
