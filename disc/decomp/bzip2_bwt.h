// The last two stages of a bzip2 block: the inverse Burrows-Wheeler transform
// and the undoing of the initial run-length encoding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gc::decomp::bzip2 {

// Replaces block[0, n) (the transformed text) by the original text. `freq`
// counts each byte value in the block; `forward` and `backward` are scratch
// arrays of n entries. orig_ptr must be below n.
void inverse_bwt(uint8_t* block, size_t n, size_t orig_ptr, const uint32_t freq[256], uint32_t* forward,
                 uint32_t* backward);

// Expands runs (four equal bytes, then a count of further copies) from
// in[0, n) into out; returns the end of the output. Throws if it would pass
// out_end.
uint8_t* undo_initial_runs(const uint8_t* in, size_t n, uint8_t* out, uint8_t* out_end);

}  // namespace gc::decomp::bzip2
