/*
 * Parses the literals section of a compressed block and hands the sequence stage a Literals view.
 * Raw literals stay in place in the input, so wild copies may read on up to src_end. RLE and
 * Huffman literals are written into the caller's LiteralBuffer and stay readable through its
 * slack. A type 2 section replaces the stored Huffman table and a type 3 section reuses it, so one
 * HuffmanTable must live across the blocks of a frame. The returned length is what the caller
 * skips to reach the sequences.
 */
#include "disc/decomp/zstd_literals.h"

#include <cstring>

namespace gc::decomp::zstd {

size_t decode_literals(const uint8_t* src, size_t block_size, const uint8_t* src_end, size_t block_max,
                       HuffmanTable& huffman, LiteralBuffer buffer, Literals& literals) {
  // src[0] is read straight away, so an empty remainder must be rejected first.
  if (block_size == 0) corrupt();
  const unsigned type = src[0] & 3;
  const unsigned size_format = (src[0] >> 2) & 3;

  if (type <= 1) {
    // Raw or RLE: one size field of 5, 12 or 20 bits.
    size_t header;
    size_t regenerated;
    // A clear bit 2 (size formats 0 and 2) means a 5-bit size in the top of one byte; e.g. 0x28
    // gives type 0, size format 2 and regenerated 5.
    if ((size_format & 1) == 0) {
      header = 1;
      regenerated = src[0] >> 3;
    } else if (size_format == 1) {
      header = 2;
      if (block_size < header) corrupt();
      regenerated = (src[0] >> 4) | (size_t{src[1]} << 4);
    } else {
      header = 3;
      if (block_size < header) corrupt();
      regenerated = (src[0] >> 4) | (size_t{src[1]} << 4) | (size_t{src[2]} << 12);
    }
    if (regenerated > block_max) corrupt();
    if (type == 0) {
      // Raw bytes follow the header in the input, so they must fit in what is left of the block.
      if (regenerated > block_size - header) corrupt();
      literals = {src + header, src + header + regenerated, src_end};
      return header + regenerated;
    }
    // RLE stores a single byte after the header, and that byte is repeated regenerated times.
    if (header + 1 > block_size || regenerated > buffer.capacity) corrupt();
    std::memset(buffer.data, src[header], regenerated);
    literals = {buffer.data, buffer.data + regenerated, buffer.data + buffer.capacity + kWildSlack};
    return header + 1;
  }

  // Huffman coded: regenerated and compressed sizes of 10, 14 or 18 bits.
  static constexpr unsigned kHeaderBytes[4] = {3, 3, 4, 5};
  static constexpr unsigned kSizeBits[4] = {10, 10, 14, 18};
  const size_t header = kHeaderBytes[size_format];
  if (block_size < header) corrupt();
  uint64_t fields = 0;
  // The header is read little-endian: 4 bits of type and format, then two equal size fields. E.g.
  // size format 2 has 4 bytes: regenerated in bits 4..17 and compressed in bits 18..31.
  for (size_t i = 0; i < header; ++i) fields |= uint64_t{src[i]} << (8 * i);
  const unsigned bits = kSizeBits[size_format];
  const uint64_t mask = (uint64_t{1} << bits) - 1;
  const size_t regenerated = static_cast<size_t>((fields >> 4) & mask);
  const size_t compressed = static_cast<size_t>((fields >> (4 + bits)) & mask);
  if (regenerated > block_max || regenerated > buffer.capacity) corrupt();
  if (compressed > block_size - header) corrupt();

  const uint8_t* p = src + header;
  const uint8_t* const end = p + compressed;
  if (type == 2) {
    // A new tree description is consumed from the front of the compressed bytes, and the streams
    // take the rest; treeless sections need a table from an earlier block.
    p += read_huffman_table(p, compressed, huffman);
  } else if (!huffman.valid) {
    corrupt();
  }
  // Size format 0 means a single stream; the other formats carry four streams.
  if (size_format == 0)
    decode_huffman_1(huffman, p, static_cast<size_t>(end - p), buffer.data, regenerated);
  else
    decode_huffman_4(huffman, p, static_cast<size_t>(end - p), buffer.data, regenerated);
  literals = {buffer.data, buffer.data + regenerated, buffer.data + buffer.capacity + kWildSlack};
  return header + compressed;
}

}  // namespace gc::decomp::zstd
