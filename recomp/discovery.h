// Pieces of code discovery shared by its steps (internal to the recompiler).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "disc/dol.h"

namespace recomp {

// Inside a text section and a multiple of 4.
bool is_text_address(const gc::DolImage& dol, uint32_t address);

// A section start, or preceded by blr/bctr/b or zero padding.
bool plausible_start(const gc::DolImage& dol, uint32_t address);

// Reads a symbol map in either layout into `symbol_names`, inserting every
// accepted address into `starts`. A missing file yields nothing.
void read_symbol_map(const gc::DolImage& dol, const std::string& path,
                     std::map<uint32_t, std::string>& symbol_names, std::set<uint32_t>& starts);

// The entries of one table: `count` words of `words` from index `first`.
// Tables that overlap in the image share their words.
struct JumpTable {
  uint32_t address = 0;
  std::shared_ptr<const std::vector<uint32_t>> words;
  size_t first = 0;
  size_t count = 0;

  uint32_t entry(size_t j) const { return (*words)[first + j]; }
};

// bctr address -> the table its lis/addi/lwzx/mtctr sequence reads.
std::map<uint32_t, JumpTable> find_jump_tables(const gc::DolImage& dol);

}  // namespace recomp
