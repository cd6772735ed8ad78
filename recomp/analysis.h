// Code discovery: which addresses start guest functions, where they end, the
// labels inside them and the jump tables of their indirect jumps.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "disc/dol.h"

namespace recomp {

struct FunctionInfo {
  uint32_t start = 0;
  uint32_t end = 0;  // exclusive
  std::string name;  // raw symbol name for exactly `start`, or empty
  std::set<uint32_t> labels;
  // bctr address -> its table targets inside the function, in table order.
  std::map<uint32_t, std::vector<uint32_t>> jump_tables;
};

struct Analysis {
  std::vector<FunctionInfo> functions;  // sorted by start, starts unique
  std::map<uint32_t, std::string> symbol_names;

  bool is_function_start(uint32_t address) const;
};

// Runs every discovery step; `report` receives the console text.
Analysis analyze_program(const gc::DolImage& dol, const std::string& map_path, bool data_scan,
                         std::string& report);

// "f_%08X", plus "_" and the sanitized symbol name when `symbol_names` has one.
std::string function_identifier(uint32_t address, const std::map<uint32_t, std::string>& symbol_names);

}  // namespace recomp
