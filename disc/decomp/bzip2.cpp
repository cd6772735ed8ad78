// bzip2: streams of "BZh" + level, Huffman-coded blocks of move-to-front and
// zero-run symbols over a Burrows-Wheeler transformed, run-length encoded
// text, and an end-of-stream marker. Block and stream CRCs are not checked.
#include <algorithm>
#include <cstring>
#include <memory>

#include "disc/decomp/bzip2_bit_reader.h"
#include "disc/decomp/bzip2_bwt.h"
#include "disc/decomp/bzip2_huffman.h"
#include "disc/decomp/decomp.h"
#include "disc/decomp/error.h"

namespace gc::decomp {
namespace {

using bzip2::HuffmanTable;
using bzip2::MsbBitReader;

constexpr const char* kCorrupt = "bzip2: corrupt data";
constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
constexpr unsigned kMaxGroups = 6;
constexpr unsigned kGroupSize = 50;
constexpr unsigned kMaxSelectors = 18002;  // enough for the largest block

[[noreturn]] void corrupt() { throw Error(kCorrupt); }

// Per-call buffers, grown to the largest block seen.
struct Workspace {
  std::unique_ptr<uint8_t[]> block;
  std::unique_ptr<uint32_t[]> forward, backward;
  size_t block_size = 0, link_size = 0;
  HuffmanTable tables[kMaxGroups];
  uint8_t selectors[kMaxSelectors];

  void need_block(size_t n) {
    if (n > block_size) {
      block = std::make_unique_for_overwrite<uint8_t[]>(n);
      block_size = n;
    }
  }
  void need_links(size_t n) {
    if (n > link_size) {
      forward = std::make_unique_for_overwrite<uint32_t[]>(n);
      backward = std::make_unique_for_overwrite<uint32_t[]>(n);
      link_size = n;
    }
  }
};

// Reads the symbol map, selectors and code tables of a block; returns the
// alphabet size and fills `order` with the byte values in use.
unsigned read_tables(MsbBitReader& bits, Workspace& ws, uint8_t order[256], unsigned* selector_count) {
  const uint32_t used_ranges = bits.get(16);
  unsigned in_use = 0;
  for (unsigned r = 0; r < 16; ++r) {
    if (!(used_ranges & (0x8000u >> r))) continue;
    const uint32_t used = bits.get(16);
    for (unsigned b = 0; b < 16; ++b)
      if (used & (0x8000u >> b)) order[in_use++] = static_cast<uint8_t>(r * 16 + b);
  }
  if (in_use == 0) corrupt();
  const unsigned alphabet = in_use + 2;

  const unsigned groups = bits.get(3);
  if (groups < 2 || groups > kMaxGroups) corrupt();
  const unsigned selectors = bits.get(15);
  if (selectors == 0) corrupt();

  // Selectors are move-to-front coded group numbers in unary.
  uint8_t mtf[kMaxGroups];
  for (unsigned g = 0; g < groups; ++g) mtf[g] = static_cast<uint8_t>(g);
  for (unsigned s = 0; s < selectors; ++s) {
    unsigned j = 0;
    while (bits.get(1)) {
      if (++j >= groups) corrupt();
    }
    const uint8_t g = mtf[j];
    for (; j > 0; --j) mtf[j] = mtf[j - 1];
    mtf[0] = g;
    if (s < kMaxSelectors) ws.selectors[s] = g;  // the rest can never be used
    if (bits.overrun()) corrupt();
  }
  *selector_count = std::min(selectors, kMaxSelectors);

  // Code lengths: a 5-bit start, then per symbol deltas (10 = +1, 11 = -1)
  // ended by a 0 bit.
  uint8_t lengths[bzip2::kMaxAlphabet];
  for (unsigned g = 0; g < groups; ++g) {
    unsigned len = bits.get(5);
    for (unsigned s = 0; s < alphabet; ++s) {
      for (;;) {
        if (len < 1 || len > bzip2::kMaxCodeLength) corrupt();
        if (!bits.get(1)) break;
        len = bits.get(1) ? len - 1 : len + 1;
      }
      lengths[s] = static_cast<uint8_t>(len);
    }
    if (bits.overrun()) corrupt();
    ws.tables[g].build(lengths, alphabet);
  }
  return alphabet;
}

// Decodes one block (after its magic and CRC) and appends its text to out.
uint8_t* decode_block(MsbBitReader& bits, Workspace& ws, size_t level_size, uint8_t* out, uint8_t* out_end) {
  if (bits.get(1)) corrupt();  // randomised blocks are obsolete and never written
  const size_t orig_ptr = bits.get(24);

  uint8_t mtf[256];
  unsigned selector_count = 0;
  const unsigned alphabet = read_tables(bits, ws, mtf, &selector_count);
  const unsigned end_of_block = alphabet - 1;

  // Every five bytes of the block give at least four bytes of output, so a
  // block longer than this would overflow the caller's buffer anyway.
  const size_t room = static_cast<size_t>(out_end - out);
  const size_t limit = std::min(level_size, room + room / 4 + 5);
  ws.need_block(limit);
  uint8_t* const block = ws.block.get();

  uint32_t freq[256] = {};
  size_t n = 0;
  uint32_t run = 0;
  unsigned run_bit = 0;
  unsigned next_selector = 0;
  unsigned group_left = 0;
  const HuffmanTable* table = nullptr;
  for (;;) {
    if (group_left == 0) {
      if (next_selector == selector_count) corrupt();
      table = &ws.tables[ws.selectors[next_selector++]];
      group_left = kGroupSize;
      if (bits.overrun()) corrupt();
    }
    --group_left;
    bits.refill();
    const unsigned symbol = table->decode(bits);

    if (symbol <= 1) {
      // RUNA/RUNB: a bijective base-2 count of repeats of the front byte.
      run += (symbol + 1) << run_bit;
      ++run_bit;
      if (run > limit - n) corrupt();
      continue;
    }
    if (run) {
      const uint8_t b = mtf[0];
      std::memset(block + n, b, run);
      freq[b] += run;
      n += run;
      run = 0;
      run_bit = 0;
    }
    if (symbol == end_of_block) break;
    if (n == limit) corrupt();

    const unsigned index = symbol - 1;
    const uint8_t b = mtf[index];
    if (index < 16) {
      for (unsigned k = index; k > 0; --k) mtf[k] = mtf[k - 1];
    } else {
      std::memmove(mtf + 1, mtf, index);
    }
    mtf[0] = b;
    block[n++] = b;
    ++freq[b];
  }
  if (bits.overrun() || orig_ptr >= n) corrupt();

  ws.need_links(n);
  bzip2::inverse_bwt(block, n, orig_ptr, freq, ws.forward.get(), ws.backward.get());
  return bzip2::undo_initial_runs(block, n, out, out_end);
}

uint64_t get48(MsbBitReader& bits) {
  const uint64_t high = bits.get(24);
  return (high << 24) | bits.get(24);
}

void decode_streams(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len) {
  MsbBitReader bits(src, src_len);
  auto ws = std::make_unique<Workspace>();
  uint8_t* out = dst;
  uint8_t* const out_end = dst + dst_len;
  for (;;) {
    if (bits.get(24) != 0x425A68) corrupt();  // "BZh"
    const unsigned level = bits.get(8) - '0';
    if (level < 1 || level > 9 || bits.overrun()) corrupt();

    for (;;) {
      const uint64_t magic = get48(bits);
      bits.get(32);  // CRC, not checked
      if (bits.overrun()) corrupt();
      if (magic == kEndMagic) break;
      if (magic != kBlockMagic) corrupt();
      out = decode_block(bits, *ws, level * size_t{100000}, out, out_end);
    }
    bits.align();
    if (out == out_end) return;
    if (bits.position() == bits.size_bits()) throw Error("bzip2: stream shorter than expected");
  }
}

}  // namespace

bool bzip2_decode(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len, std::string* error) {
  return run_decoder(error, [&] { decode_streams(src, src_len, dst, dst_len); });
}

}  // namespace gc::decomp
