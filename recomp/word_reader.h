// Reads instruction words like DolImage::read_u32, but straight from the
// section bytes when the address lies in a section no earlier section
// overlaps (then that section is the one read_u32 would pick anyway).
#pragma once

#include <cstdint>

#include "disc/bytes.h"
#include "disc/dol.h"

namespace recomp {

class WordReader {
 public:
  explicit WordReader(const gc::DolImage& dol) : dol_(dol) {
    for (size_t i = 0; i < dol.sections.size() && i < kMaxSections; i++) {
      const gc::DolSection& s = dol.sections[i];
      direct_[i] = true;
      for (size_t j = 0; j < i; j++) {
        const gc::DolSection& t = dol.sections[j];
        if (uint64_t(t.address) < uint64_t(s.address) + s.size && uint64_t(s.address) < uint64_t(t.address) + t.size)
          direct_[i] = false;
      }
    }
  }

  bool read(uint32_t address, uint32_t& value) {
    if (cached_ && address >= cached_->address && uint64_t(address) + 4 <= uint64_t(cached_->address) + cached_->size) {
      value = gc::load_be32(dol_.bytes.data() + cached_->file_offset + (address - cached_->address));
      return true;
    }
    const gc::DolSection* section = dol_.section_at(address);
    size_t index = section ? static_cast<size_t>(section - dol_.sections.data()) : kMaxSections;
    cached_ = index < kMaxSections && direct_[index] ? section : nullptr;
    return dol_.read_u32(address, value);
  }

 private:
  static constexpr size_t kMaxSections = 18;
  const gc::DolImage& dol_;
  bool direct_[kMaxSections] = {};
  const gc::DolSection* cached_ = nullptr;
};

}  // namespace recomp
