// bzip2's canonical Huffman codes (up to 20 bits, at most 258 symbols):
// codes of up to kLookupBits bits decode with one table lookup, longer ones
// by walking the canonical code lengths.
#pragma once

#include <cstdint>

#include "disc/decomp/bzip2_bit_reader.h"
#include "disc/decomp/error.h"

namespace gc::decomp::bzip2 {

constexpr unsigned kMaxCodeLength = 20;
constexpr unsigned kMaxAlphabet = 258;
constexpr unsigned kLookupBits = 10;

class HuffmanTable {
 public:
  // Throws on lengths that cannot form a prefix code.
  void build(const uint8_t* lengths, unsigned count);

  // Needs at least kMaxCodeLength buffered bits.
  inline unsigned decode(MsbBitReader& bits) const {
    const uint16_t entry = lookup_[bits.peek(kLookupBits)];
    if (entry) {
      bits.consume(entry & 31);
      return entry >> 5;
    }
    return decode_long(bits);
  }

 private:
  unsigned decode_long(MsbBitReader& bits) const;

  uint16_t lookup_[1u << kLookupBits];  // symbol << 5 | length; 0 = longer or unused
  uint32_t first_code_[kMaxCodeLength + 1];
  uint16_t count_[kMaxCodeLength + 1];
  uint16_t offset_[kMaxCodeLength + 1];
  uint16_t sorted_[kMaxAlphabet];
  unsigned min_long_ = 0, max_length_ = 0;
};

}  // namespace gc::decomp::bzip2
