#include "disc/decomp/bzip2_bwt.h"

#include <cstring>

#include "disc/decomp/error.h"

namespace gc::decomp::bzip2 {

void inverse_bwt(uint8_t* block, size_t n, size_t orig_ptr, const uint32_t freq[256], uint32_t* forward,
                 uint32_t* backward) {
  // forward[j] links sorted row j to the row that follows it in the text;
  // backward[i] links row i to the row before it. Each entry keeps the byte
  // to emit in its low 8 bits and the next row above them.
  uint32_t next[256];
  uint32_t sum = 0;
  for (unsigned b = 0; b < 256; ++b) {
    next[b] = sum;
    sum += freq[b];
  }
  for (size_t i = 0; i < n; ++i) {
    const uint32_t b = block[i];
    const uint32_t j = next[b]++;
    forward[j] = static_cast<uint32_t>(i << 8) | b;
    backward[i] = (j << 8) | b;
  }

  // The text starts at row orig_ptr going forward and ends there going
  // backward: walking both halves at once keeps two independent chains of
  // cache misses in flight.
  const size_t half = (n + 1) / 2;
  uint32_t f = static_cast<uint32_t>(orig_ptr);
  uint32_t r = static_cast<uint32_t>(orig_ptr);
  size_t lo = 0, hi = n;
  while (hi > half) {
    const uint32_t ef = forward[f];
    const uint32_t er = backward[r];
    block[lo++] = static_cast<uint8_t>(ef);
    block[--hi] = static_cast<uint8_t>(er);
    f = ef >> 8;
    r = er >> 8;
  }
  while (lo < half) {
    const uint32_t ef = forward[f];
    block[lo++] = static_cast<uint8_t>(ef);
    f = ef >> 8;
  }
}

uint8_t* undo_initial_runs(const uint8_t* in, size_t n, uint8_t* out, uint8_t* out_end) {
  unsigned run = 0;
  unsigned last = 256;
  size_t i = 0;
  // Each input byte yields at most one literal, so while the room left covers
  // the input left only run counts need checking.
  bool checked = static_cast<size_t>(out_end - out) < n;
  for (; i < n; ++i) {
    const unsigned c = in[i];
    if (run == 4) {
      if (c > static_cast<size_t>(out_end - out)) throw Error("bzip2: corrupt data");
      std::memset(out, static_cast<int>(last), c);
      out += c;
      run = 0;
      checked = checked || static_cast<size_t>(out_end - out) < n - i - 1;
      continue;
    }
    if (checked && out == out_end) throw Error("bzip2: corrupt data");
    *out++ = static_cast<uint8_t>(c);
    run = c == last ? run + 1 : 1;
    last = c;
  }
  return out;
}

}  // namespace gc::decomp::bzip2
