// Naming of generated functions and the function-start lookup.
#include <algorithm>
#include <cstdio>

#include "recomp/analysis.h"

namespace recomp {

bool Analysis::is_function_start(uint32_t address) const {
  auto it = std::lower_bound(functions.begin(), functions.end(), address,
                             [](const FunctionInfo& f, uint32_t a) { return f.start < a; });
  return it != functions.end() && it->start == address;
}

std::string function_identifier(uint32_t address, const std::map<uint32_t, std::string>& symbol_names) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "f_%08X", address);
  std::string id = buffer;
  auto it = symbol_names.find(address);
  if (it == symbol_names.end()) return id;
  id.push_back('_');
  for (char c : it->second) {
    bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    id.push_back(alnum ? c : '_');
  }
  return id;
}

}  // namespace recomp
