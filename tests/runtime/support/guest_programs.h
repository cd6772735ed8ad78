// The guest programs CMake built for a test or benchmark, handed over as one
// text: "name|elf|translated executable|data folder" entries, ',' separated.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace tl::test {

struct GuestProgram {
  std::string name, elf, translated, data;
};

// Test names show the program, not its bytes.
inline void PrintTo(const GuestProgram& p, std::ostream* os) { *os << p.name; }

inline std::vector<GuestProgram> parse_guest_programs(const std::string& text) {
  std::vector<GuestProgram> list;
  std::istringstream entries(text);
  std::string entry;
  while (std::getline(entries, entry, ',')) {
    std::istringstream fields(entry);
    GuestProgram p;
    std::getline(fields, p.name, '|');
    std::getline(fields, p.elf, '|');
    std::getline(fields, p.translated, '|');
    std::getline(fields, p.data, '|');
    list.push_back(p);
  }
  return list;
}

}  // namespace tl::test
