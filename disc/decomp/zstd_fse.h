// FSE (tANS) tables of the Zstandard decoder: reading a table description
// (normalised counts) and spreading it into a decoding table.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gc::decomp::zstd {

// One decoding state: emit `symbol`, then the next state is
// next_base + (nb_bits read from the stream).
struct FseEntry {
  uint8_t symbol;
  uint8_t nb_bits;
  uint16_t next_base;
};

// Normalised counts of at most 256 symbols; -1 means "less than one".
struct FseCounts {
  int16_t count[256];
  unsigned symbols;  // number of entries used in count
  unsigned log;      // accuracy log
};

// Reads the description at src (at most `size` bytes). Symbols above
// max_symbol or an accuracy log above max_log are corrupt. Returns the number
// of bytes used.
size_t read_fse_counts(const uint8_t* src, size_t size, unsigned max_symbol, unsigned max_log, FseCounts& counts);

// Builds the 1 << counts.log entries of `table`.
void build_fse_table(const FseCounts& counts, FseEntry* table);

}  // namespace gc::decomp::zstd
