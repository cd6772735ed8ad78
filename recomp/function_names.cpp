// Naming of generated functions and the function-start lookup.
#include <algorithm>

#include "recomp/analysis.h"
#include "recomp/text_pieces.h"

namespace recomp {

// Binary search assuming functions sorted by start; true only when the first start not below
// address equals it.
bool Analysis::is_function_start(uint32_t address) const {
  auto it = std::lower_bound(functions.begin(), functions.end(), address,
                             [](const FunctionInfo& f, uint32_t a) { return f.start < a; });
  return it != functions.end() && it->start == address;
}

// Formats a FunctionName built from the address and a pointer to the map.
std::string function_identifier(uint32_t address, const std::map<uint32_t, std::string>& symbol_names) {
  return to_text(FunctionName{address, &symbol_names});
}

}  // namespace recomp
