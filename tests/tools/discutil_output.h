// What the discutil tests share: reading back a captured stream, and the
// message of a recognised dump that is not in the known list.
#pragma once

#include <cstdio>
#include <string>

namespace tl::test::discutil {

inline constexpr char kUnverified[] =
    "Gallant Gus: Far Quest detected, but this dump's checksum is not in the known list. It may be a different "
    "revision, trimmed, or modified.";

// Everything written to `file` so far.
inline std::string slurp(std::FILE* file) {
  std::string text;
  std::fflush(file);
  std::rewind(file);
  char chunk[4096];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  return text;
}

}  // namespace tl::test::discutil
