/*
 * Reads FSE table descriptions and turns them into decoding tables. read_fse_counts parses
 * variable-width normalised counts from a little-endian forward bit stream into FseCounts and
 * returns how many bytes it used; build_fse_table then spreads the symbols over 1 << log states
 * and gives each state its bit count and next-state base. Callers run the two in that order, as
 * the Huffman weight decoder does.
 */
#include "disc/decomp/zstd_fse.h"

#include <bit>

#include "disc/decomp/zstd_internal.h"

namespace gc::decomp::zstd {
namespace {

// Little-endian forward bit reader over a short description; bytes past the
// end read as zero and are caught by the caller's size check.
class ForwardBits {
 public:
  ForwardBits(const uint8_t* src, size_t size) : src_(src), size_(size) {}

  uint32_t peek(unsigned n) const {
    uint64_t v = 0;
    size_t byte = pos_ >> 3;
    // Up to 5 bytes are gathered so a field of up to 32 bits fits at any bit offset; bytes at or
    // past size contribute zero.
    for (unsigned i = 0; i < 5 && byte + i < size_; ++i) v |= static_cast<uint64_t>(src_[byte + i]) << (8 * i);
    return static_cast<uint32_t>((v >> (pos_ & 7)) & ((uint64_t{1} << n) - 1));
  }
  void skip(unsigned n) { pos_ += n; }
  uint32_t read(unsigned n) {
    uint32_t v = peek(n);
    skip(n);
    return v;
  }
  // A partly read byte counts as used: 13 bits read give 2 bytes.
  size_t bytes_used() const { return (pos_ + 7) >> 3; }

 private:
  const uint8_t* src_;
  size_t size_;
  size_t pos_ = 0;
};

}  // namespace

size_t read_fse_counts(const uint8_t* src, size_t size, unsigned max_symbol, unsigned max_log, FseCounts& counts) {
  ForwardBits bits(src, size);
  // The 4-bit field plus 5 gives an accuracy log of 5 to 20, then limited by max_log.
  const unsigned log = bits.read(4) + 5;
  if (log > max_log) corrupt();
  counts.log = log;

  // One more than the probability points still to hand out; the loop ends at 1, when all 1 << log
  // points are assigned.
  int remaining = (1 << log) + 1;
  int threshold = 1 << log;
  unsigned nb_bits = log + 1;
  unsigned symbol = 0;
  while (remaining > 1) {
    if (symbol > max_symbol) corrupt();
    // Values below `max` fit in nb_bits - 1 bits; the others need nb_bits.
    const int max = 2 * threshold - 1 - remaining;
    int value;
    const int low = static_cast<int>(bits.peek(nb_bits - 1));
    if (low < max) {
      value = low;
      bits.skip(nb_bits - 1);
    } else {
      value = static_cast<int>(bits.read(nb_bits));
      if (value >= threshold) value -= max;
    }
    // A coded value of 0 gives probability -1, "less than one", which still takes one point from
    // remaining.
    const int probability = value - 1;
    remaining -= probability < 0 ? -probability : probability;
    counts.count[symbol++] = static_cast<int16_t>(probability);
    if (probability == 0) {
      // Runs of zero probabilities come as 2-bit repeat counts; 3 continues.
      unsigned repeat;
      do {
        repeat = bits.read(2);
        for (unsigned i = 0; i < repeat; ++i) {
          if (symbol > max_symbol) corrupt();
          counts.count[symbol++] = 0;
        }
      } while (repeat == 3);
    }
    // The field narrows as points run out: remaining 20 below threshold 32 makes threshold 16 and
    // nb_bits 5.
    while (remaining < threshold) {
      --nb_bits;
      threshold >>= 1;
    }
  }
  // All points must be used exactly, and the description must not have run past `size`.
  if (remaining != 1 || bits.bytes_used() > size) corrupt();
  counts.symbols = symbol;
  return bits.bytes_used();
}

void build_fse_table(const FseCounts& counts, FseEntry* table) {
  const unsigned size = 1u << counts.log;
  // Starts as each symbol's count and is bumped once per state of that symbol, giving the
  // per-state x used below.
  uint16_t next[256];
  int high = static_cast<int>(size) - 1;
  // "Less than one" symbols take the last states, one each.
  for (unsigned s = 0; s < counts.symbols; ++s) {
    if (counts.count[s] == -1) {
      table[high--].symbol = static_cast<uint8_t>(s);
      next[s] = 1;
    } else {
      next[s] = static_cast<uint16_t>(counts.count[s]);
    }
  }
  // For size 32 the step is 16 + 4 + 3 = 23; being odd it visits every slot modulo the
  // power-of-two size, skipping slots above high that hold the less-than-one symbols.
  const unsigned step = (size >> 1) + (size >> 3) + 3;
  const unsigned mask = size - 1;
  unsigned pos = 0;
  for (unsigned s = 0; s < counts.symbols; ++s) {
    for (int i = 0; i < counts.count[s]; ++i) {
      table[pos].symbol = static_cast<uint8_t>(s);
      do pos = (pos + step) & mask;
      while (static_cast<int>(pos) > high);
    }
  }
  // The walk returns to 0 only when the positive counts filled exactly the slots below high.
  if (pos != 0) corrupt();
  for (unsigned state = 0; state < size; ++state) {
    const unsigned x = next[table[state].symbol]++;
    // x runs from count to 2 * count - 1 and nb = log - floor(log2 x): at log 5 with count 3, x =
    // 3 gives 4 bits and base 16, x = 4 gives 3 bits and base 0, x = 5 gives 3 bits and base 8.
    const unsigned nb = counts.log - (31 - static_cast<unsigned>(std::countl_zero(x)));
    table[state].nb_bits = static_cast<uint8_t>(nb);
    table[state].next_base = static_cast<uint16_t>((x << nb) - size);
  }
}

}  // namespace gc::decomp::zstd
