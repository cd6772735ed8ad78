/*
 * Builds Zstandard Huffman decoding tables and decodes literal streams with them.
 * read_huffman_table reads weights stored directly or FSE-compressed, adds the implied last weight
 * and fills a flat table indexed by the next max_bits bits, each entry holding the symbol in its
 * low byte and the code length in its high byte. decode_huffman_1 decodes one backward stream;
 * decode_huffman_4 splits the output into four segments, runs an interleaved loop while all have
 * room, then finishes each stream and checks each was used up exactly.
 */
#include "disc/decomp/zstd_huffman.h"

#include <bit>

#include "disc/bytes.h"
#include "disc/decomp/zstd_bits.h"
#include "disc/decomp/zstd_fse.h"
#include "disc/decomp/zstd_internal.h"

namespace gc::decomp::zstd {
namespace {

constexpr unsigned kMaxWeight = 12;  // one above the largest valid weight, caught below
constexpr unsigned kWeightsMaxLog = 6;

// Weights compressed with FSE: two states share one backward stream and take
// turns; decoding ends when the stream is over-read.
unsigned decode_fse_weights(const uint8_t* src, size_t size, uint8_t* weights) {
  FseCounts counts;
  const size_t used = read_fse_counts(src, size, kMaxWeight, kWeightsMaxLog, counts);
  FseEntry table[1u << kWeightsMaxLog];
  build_fse_table(counts, table);

  // The weight bitstream follows the FSE description inside the same header bytes.
  BackwardBitReader bits(src + used, src + size);
  unsigned state1 = static_cast<unsigned>(bits.read(counts.log));
  unsigned state2 = static_cast<unsigned>(bits.read(counts.log));
  unsigned n = 0;
  for (;;) {
    // At most 255 weights are stored; read_huffman_table adds the last one, so this leaves room
    // for the two writes of one round.
    if (n + 2 > 255) corrupt();
    weights[n++] = table[state1].symbol;
    state1 = table[state1].next_base + static_cast<unsigned>(bits.read(table[state1].nb_bits));
    bits.reload();
    // Once state1's update over-reads, state2's current symbol is the final weight.
    if (bits.overflowed()) {
      weights[n++] = table[state2].symbol;
      break;
    }
    weights[n++] = table[state2].symbol;
    state2 = table[state2].next_base + static_cast<unsigned>(bits.read(table[state2].nb_bits));
    bits.reload();
    if (bits.overflowed()) {
      if (n + 1 > 255) corrupt();
      weights[n++] = table[state1].symbol;
      break;
    }
  }
  return n;
}

[[gnu::always_inline]] inline uint8_t decode_symbol(const uint16_t* entries, unsigned max_bits, BackwardBitReader& bits) {
  // The next max_bits bits select the entry; its high byte is the code length to consume. With
  // max_bits 11 a weight-11 symbol uses 1 bit.
  const uint16_t e = entries[bits.peek_nonzero(max_bits)];
  bits.skip(e >> 8);
  return static_cast<uint8_t>(e);
}

// Finishes one stream from dst to end and checks it was used up exactly.
void finish_stream(const HuffmanTable& table, BackwardBitReader& bits, uint8_t* dst, uint8_t* end) {
  const unsigned max_bits = table.max_bits;
  while (end - dst >= 4) {
    // 4 codes of at most 11 bits fit in the 56 bits a reload guarantees.
    bits.reload();
    dst[0] = decode_symbol(table.entries, max_bits, bits);
    dst[1] = decode_symbol(table.entries, max_bits, bits);
    dst[2] = decode_symbol(table.entries, max_bits, bits);
    dst[3] = decode_symbol(table.entries, max_bits, bits);
    dst += 4;
  }
  while (dst < end) {
    bits.reload();
    *dst++ = decode_symbol(table.entries, max_bits, bits);
  }
  bits.reload();
  // Every stream must end exactly at its first byte's marker boundary, not short of it and not
  // past it.
  if (!bits.finished()) corrupt();
}

struct Streams {
  BackwardBitReader bits[4];
  uint8_t* out[4];
};

// Decodes the four streams in turn while all have room for 4 more symbols;
// the fourth segment is the shortest.
[[gnu::always_inline]] inline void interleave_body(const HuffmanTable& table, Streams& io, uint8_t* end4) {
  // If the fourth segment has fewer than 4 slots, all decoding is left to finish_stream.
  if (end4 - io.out[3] < 4) return;
  const uint16_t* const entries = table.entries;
  const unsigned max_bits = table.max_bits;
  // Works on local copies and writes them back once at the end.
  BackwardBitReader b1 = io.bits[0], b2 = io.bits[1], b3 = io.bits[2], b4 = io.bits[3];
  uint8_t *o1 = io.out[0], *o2 = io.out[1], *o3 = io.out[2], *o4 = io.out[3];
  // The loop runs while o4 + 4 <= end4; segments 1 to 3 are at least as long as segment 4, so they
  // have room too.
  uint8_t* const stop4 = end4 - 3;
  while (o4 < stop4) {
    b1.reload();
    b2.reload();
    b3.reload();
    b4.reload();
    for (int i = 0; i < 4; ++i) {
      o1[i] = decode_symbol(entries, max_bits, b1);
      o2[i] = decode_symbol(entries, max_bits, b2);
      o3[i] = decode_symbol(entries, max_bits, b3);
      o4[i] = decode_symbol(entries, max_bits, b4);
    }
    o1 += 4;
    o2 += 4;
    o3 += 4;
    o4 += 4;
  }
  // finish_stream continues each stream from where interleaving stopped.
  io = Streams{{b1, b2, b3, b4}, {o1, o2, o3, o4}};
}

#if TL_ZSTD_BMI2
// The same body compiled with BMI2 enabled, chosen at run time through cpu_has_bmi2().
[[gnu::target("bmi2")]] void interleave_bmi2(const HuffmanTable& table, Streams& io, uint8_t* end4) {
  interleave_body(table, io, end4);
}
#else
// Built without TL_ZSTD_BMI2 this does nothing, leaving every symbol to finish_stream.
void interleave_bmi2(const HuffmanTable&, Streams&, uint8_t*) {}
#endif

}  // namespace

size_t read_huffman_table(const uint8_t* src, size_t size, HuffmanTable& table) {
  if (size == 0) corrupt();
  uint8_t weights[256];
  unsigned n;
  size_t used;
  const unsigned header = src[0];
  // Header 128 or above stores header - 127 weights as nibbles: header 130 gives 3 weights in 2
  // bytes.
  if (header >= 128) {
    // Direct: 4 bits per weight, first weight in the high nibble.
    n = header - 127;
    used = 1 + (n + 1) / 2;
    if (used > size) corrupt();
    for (unsigned i = 0; i < n; ++i) {
      const uint8_t b = src[1 + i / 2];
      weights[i] = (i & 1) ? (b & 15) : (b >> 4);
    }
  } else {
    used = 1 + header;
    // Below 128 the header is the byte size of the FSE-compressed weights.
    if (header == 0 || used > size) corrupt();
    n = decode_fse_weights(src + 1, header, weights);
  }

  // The last weight is implied: it completes the sum to a power of two.
  uint32_t total = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (weights[i] > kHuffmanMaxBits) corrupt();
    if (weights[i]) total += 1u << (weights[i] - 1);
  }
  if (total == 0) corrupt();
  // max_bits is the bit length of total: weights 1, 1, 2 give 1 + 1 + 2 = 4, so max_bits 3, rest 8
  // - 4 = 4 and an implied last weight of countr_zero(4) + 1 = 3.
  const unsigned max_bits = 32 - static_cast<unsigned>(std::countl_zero(total));
  if (max_bits > kHuffmanMaxBits) corrupt();
  const uint32_t rest = (1u << max_bits) - total;
  if (!std::has_single_bit(rest)) corrupt();
  weights[n++] = static_cast<uint8_t>(std::countr_zero(rest) + 1);

  // Lower weights (longer codes) take the lower table slots, symbols in order.
  uint32_t rank_start[kHuffmanMaxBits + 2] = {};
  uint32_t rank_count[kHuffmanMaxBits + 2] = {};
  for (unsigned i = 0; i < n; ++i) ++rank_count[weights[i]];
  uint32_t start = 0;
  // Each weight w covers 2^(w - 1) slots, so the slot ranges of successive weights are laid end to
  // end from slot 0.
  for (unsigned w = 1; w <= max_bits; ++w) {
    rank_start[w] = start;
    start += rank_count[w] << (w - 1);
  }
  for (unsigned s = 0; s < n; ++s) {
    const unsigned w = weights[s];
    if (w == 0) continue;
    // Code length is max_bits + 1 - w, so higher weights give shorter codes and more slots.
    const uint16_t entry = static_cast<uint16_t>(s | ((max_bits + 1 - w) << 8));
    const uint32_t len = 1u << (w - 1);
    for (uint32_t i = 0; i < len; ++i) table.entries[rank_start[w] + i] = entry;
    rank_start[w] += len;
  }
  table.max_bits = max_bits;
  table.valid = true;
  return used;
}

void decode_huffman_1(const HuffmanTable& table, const uint8_t* src, size_t size, uint8_t* dst, size_t dst_size) {
  BackwardBitReader bits(src, src + size);
  finish_stream(table, bits, dst, dst + dst_size);
}

void decode_huffman_4(const HuffmanTable& table, const uint8_t* src, size_t size, uint8_t* dst, size_t dst_size) {
  // A 6-byte jump table holds three 16-bit stream sizes; the fourth stream is whatever remains.
  if (size < 6) corrupt();
  const size_t size1 = load_le16(src), size2 = load_le16(src + 2), size3 = load_le16(src + 4);
  if (size1 + size2 + size3 > size - 6) corrupt();
  const size_t size4 = size - 6 - size1 - size2 - size3;
  // Segment length rounds up: 10 bytes give segments of 3, 3, 3 and 1.
  const size_t segment = (dst_size + 3) / 4;
  // Rejects outputs too small for four segments, such as 5 bytes, where 3 segments of 2 exceed the
  // total.
  if (3 * segment > dst_size) corrupt();

  const uint8_t* s1 = src + 6;
  const uint8_t* s2 = s1 + size1;
  const uint8_t* s3 = s2 + size2;
  const uint8_t* s4 = s3 + size3;
  Streams streams{{BackwardBitReader(s1, s2), BackwardBitReader(s2, s3), BackwardBitReader(s3, s4),
                   BackwardBitReader(s4, s4 + size4)},
                  {dst, dst + segment, dst + 2 * segment, dst + 3 * segment}};
  uint8_t* const end4 = dst + dst_size;
  if (cpu_has_bmi2())
    interleave_bmi2(table, streams, end4);
  else
    interleave_body(table, streams, end4);
  // Each stream must finish its own segment and end exactly at its start marker.
  finish_stream(table, streams.bits[0], streams.out[0], dst + segment);
  finish_stream(table, streams.bits[1], streams.out[1], dst + 2 * segment);
  finish_stream(table, streams.bits[2], streams.out[2], dst + 3 * segment);
  finish_stream(table, streams.bits[3], streams.out[3], end4);
}

}  // namespace gc::decomp::zstd
