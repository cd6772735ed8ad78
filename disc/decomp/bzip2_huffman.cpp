/*
 * Builds and decodes bzip2's canonical Huffman codes. build() counts symbols per code length,
 * gives each length its first canonical code, sorts symbols by length then value, and fills a
 * 10-bit lookup table for the short codes. decode() tries that table first; decode_long() handles
 * longer codes by comparing peeked bits with each length's first code.
 */
#include "disc/decomp/bzip2_huffman.h"

#include <cstring>

namespace gc::decomp::bzip2 {

void HuffmanTable::build(const uint8_t* lengths, unsigned count) {
  std::memset(count_, 0, sizeof count_);
  for (unsigned s = 0; s < count; ++s) ++count_[lengths[s]];

  // Canonical order: by length, then by symbol.
  uint32_t code = 0, kraft = 0;
  unsigned index = 0;
  max_length_ = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    first_code_[len] = code;
    offset_[len] = static_cast<uint16_t>(index);
    index += count_[len];
    // Sets the first code of the next length. For lengths {1,2,2}, length 1 starts at 0, code
    // becomes (0+1)<<1 = 2, and length 2 starts at 2, so the codes are 0, 10 and 11.
    code = (code + count_[len]) << 1;
    kraft += uint32_t{count_[len]} << (kMaxCodeLength - len);
    if (count_[len]) max_length_ = len;
  }
  // This is the Kraft sum in units of 2^-20. Above 2^20 the lengths over-subscribe the code space;
  // incomplete codes are accepted.
  if (kraft > (1u << kMaxCodeLength)) throw Error("bzip2: corrupt data");

  uint16_t next[kMaxCodeLength + 1];
  std::memcpy(next, offset_, sizeof next);
  for (unsigned s = 0; s < count; ++s) sorted_[next[lengths[s]]++] = static_cast<uint16_t>(s);

  std::memset(lookup_, 0, sizeof lookup_);
  for (unsigned len = 1; len <= kLookupBits; ++len) {
    for (unsigned i = 0; i < count_[len]; ++i) {
      const unsigned symbol = sorted_[offset_[len] + i];
      // A len-bit code fills the 2^(10-len) entries that share it as prefix. For example, the
      // 3-bit code 101 fills indices 640 to 767.
      const unsigned first = (first_code_[len] + i) << (kLookupBits - len);
      const uint16_t entry = static_cast<uint16_t>((symbol << 5) | len);
      for (unsigned e = 0; e < (1u << (kLookupBits - len)); ++e) lookup_[first + e] = entry;
    }
  }
  // Longer codes start at 11 bits because every length up to kLookupBits is already in the lookup
  // table.
  min_long_ = kLookupBits + 1;
}

unsigned HuffmanTable::decode_long(MsbBitReader& bits) const {
  for (unsigned len = min_long_; len <= max_length_; ++len) {
    // A code below first_code_[len] wraps to a huge unsigned value, so this one comparison tests
    // first <= code < first + count.
    const uint32_t delta = bits.peek(len) - first_code_[len];
    if (delta < count_[len]) {
      bits.consume(len);
      return sorted_[offset_[len] + delta];
    }
  }
  throw Error("bzip2: corrupt data");
}

}  // namespace gc::decomp::bzip2
