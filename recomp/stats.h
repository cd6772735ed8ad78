// Counters shared by every function of one run.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace recomp {

struct RecompStats {
  uint64_t instruction_count = 0;    // words translated or rejected
  uint64_t unimplemented_count = 0;  // words rejected
  std::map<std::string, uint64_t> unimplemented_by_key;
};

}  // namespace recomp
