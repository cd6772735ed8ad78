// The sequences section of a compressed Zstandard block: the three symbol
// tables (predefined, RLE, FSE or repeated), the interleaved FSE bitstream,
// repeat offsets, and executing each sequence straight into the output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disc/decomp/zstd_internal.h"

namespace gc::decomp::zstd {

// A decoding state with its symbol already turned into a value: the value is
// base + (extra_bits read from the stream).
struct SequenceEntry {
  uint32_t base;
  uint16_t next_base;
  uint8_t nb_bits;
  uint8_t extra_bits;
};

struct SequenceTable {
  SequenceEntry storage[512];
  const SequenceEntry* entries = nullptr;  // storage or a predefined table; null until first set
  unsigned log = 0;
};

// What one frame carries from block to block.
struct SequenceState {
  SequenceTable literal_lengths;
  SequenceTable offsets;
  SequenceTable match_lengths;
  size_t repeat[3];

  void reset();
};

// Decodes the section at src[0, size) and writes the block's output: the
// sequences interleaved with `literals`, then the literals left over.
void decode_sequences(const uint8_t* src, size_t size, SequenceState& state, Literals literals, Output& out);

}  // namespace gc::decomp::zstd
