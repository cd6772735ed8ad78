// The literals section of a compressed Zstandard block: raw, RLE, Huffman
// compressed with a new tree, or "treeless" with the previous block's tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "disc/decomp/zstd_huffman.h"
#include "disc/decomp/zstd_internal.h"

namespace gc::decomp::zstd {

// Scratch space for decoded literals: `capacity` bytes plus kWildSlack.
struct LiteralBuffer {
  uint8_t* data;
  size_t capacity;
};

// Decodes the section at src (block_size bytes of block left; src_end is the
// end of all input, readable by wild copies of raw literals). Returns the
// bytes used; `huffman` keeps the tree for later treeless sections.
size_t decode_literals(const uint8_t* src, size_t block_size, const uint8_t* src_end, size_t block_max,
                       HuffmanTable& huffman, LiteralBuffer buffer, Literals& literals);

}  // namespace gc::decomp::zstd
