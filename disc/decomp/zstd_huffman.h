// Huffman coding of Zstandard literals: the tree description (weights, direct
// or FSE-compressed) and table-driven decoding of 1 or 4 streams.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gc::decomp::zstd {

constexpr unsigned kHuffmanMaxBits = 11;

// Indexed by the next max_bits bits of the stream: symbol | (code length << 8).
struct HuffmanTable {
  uint16_t entries[1u << kHuffmanMaxBits];
  unsigned max_bits = 0;
  bool valid = false;
};

// Reads the tree description at src (at most `size` bytes) into `table`.
// Returns the number of bytes used.
size_t read_huffman_table(const uint8_t* src, size_t size, HuffmanTable& table);

// Decodes exactly dst_size symbols from the streams in src[0, size): one
// stream, or four behind a 6-byte jump table.
void decode_huffman_1(const HuffmanTable& table, const uint8_t* src, size_t size, uint8_t* dst, size_t dst_size);
void decode_huffman_4(const HuffmanTable& table, const uint8_t* src, size_t size, uint8_t* dst, size_t dst_size);

}  // namespace gc::decomp::zstd
