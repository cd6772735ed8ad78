// Code discovery: which addresses start guest functions, where they end, the
// labels inside them and the jump tables of their indirect jumps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "disc/dol.h"

namespace recomp {

// The targets of one bctr's jump table that lie inside its function (on the
// function's word grid), in table order, duplicates kept. A view of the table
// words, which are held once however many bctrs read the same table.
class JumpTargets {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const uint32_t*;
    using reference = uint32_t;

    iterator() = default;
    iterator(const uint32_t* at, const JumpTargets* targets) : at_(at), targets_(targets) { skip(); }
    uint32_t operator*() const { return *at_; }
    iterator& operator++() {
      ++at_;
      skip();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return at_ == other.at_; }

   private:
    void skip() {
      while (at_ != targets_->last_ && !targets_->inside(*at_)) ++at_;
    }
    const uint32_t* at_ = nullptr;
    const JumpTargets* targets_ = nullptr;
  };

  JumpTargets() = default;
  // `count` table words of `words` from index `first`, seen through the
  // function [start, end).
  JumpTargets(std::shared_ptr<const std::vector<uint32_t>> words, size_t first, size_t count, uint32_t start,
              uint32_t end)
      : words_(std::move(words)), first_(words_->data() + first), last_(first_ + count), start_(start), end_(end) {
    for (const uint32_t* at = first_; at != last_; ++at) size_ += inside(*at) ? 1 : 0;
  }

  iterator begin() const { return iterator(first_, this); }
  iterator end() const { return iterator(last_, this); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::vector<uint32_t> to_vector() const { return std::vector<uint32_t>(begin(), end()); }

 private:
  bool inside(uint32_t target) const { return target >= start_ && target < end_ && (target - start_) % 4 == 0; }

  std::shared_ptr<const std::vector<uint32_t>> words_;
  const uint32_t* first_ = nullptr;
  const uint32_t* last_ = nullptr;
  uint32_t start_ = 0;
  uint32_t end_ = 0;
  size_t size_ = 0;
};

struct FunctionInfo {
  uint32_t start = 0;
  uint32_t end = 0;  // exclusive
  std::string name;  // raw symbol name for exactly `start`, or empty
  std::set<uint32_t> labels;
  // bctr address -> its table targets inside the function, in table order.
  std::map<uint32_t, JumpTargets> jump_tables;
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
