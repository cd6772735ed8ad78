// SHA-1 blocks with the x86 SHA extensions. Compiled for every x86 target;
// the target attribute enables the instructions for this function only, and
// accelerated() hands it out only after cpuid has confirmed them.
#include "disc/sha1_internal.h"
#include "platform/cpu_features.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define TL_SHA1_X86 1
#include <immintrin.h>
#endif

namespace gc::sha1_internal {

#if TL_SHA1_X86
namespace {

__attribute__((target("sha,sse4.1"))) void blocks_sha_ni(uint32_t state[5], const uint8_t* blocks, size_t count) {
  const __m128i byte_swap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  // The instructions keep A in the top lane: reverse the word order.
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);

  for (; count > 0; --count, blocks += 64) {
    const __m128i abcd_saved = abcd;
    const __m128i e_saved = e0;
    __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks)), byte_swap);
    __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16)), byte_swap);
    __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 32)), byte_swap);
    __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 48)), byte_swap);
    __m128i e1;

    // Rounds 0-3.
    e0 = _mm_add_epi32(e0, w0);
    e1 = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);

// One group of four rounds: `e_in` becomes the next E (from the A of four
// rounds earlier plus the message words), `e_out` keeps the current A, and the
// schedule for four groups ahead is advanced alongside.
#define TL_SHA_NI_GROUP(e_in, e_out, w_cur, func) \
  e_in = _mm_sha1nexte_epu32(e_in, w_cur);        \
  e_out = abcd;                                   \
  abcd = _mm_sha1rnds4_epu32(abcd, e_in, func)
// Next four schedule words from the previous sixteen: w_a = W[t-16..t-13],
// w_b = W[t-12..], w_c = W[t-8..], w_d = W[t-4..]; result replaces w_a.
#define TL_SHA_NI_SCHEDULE(w_a, w_b, w_c, w_d) \
  w_a = _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(w_a, w_b), w_c), w_d)

    TL_SHA_NI_GROUP(e1, e0, w1, 0);  // rounds 4-7
    TL_SHA_NI_GROUP(e0, e1, w2, 0);  // 8-11
    TL_SHA_NI_GROUP(e1, e0, w3, 0);  // 12-15
    TL_SHA_NI_SCHEDULE(w0, w1, w2, w3);
    TL_SHA_NI_GROUP(e0, e1, w0, 0);  // 16-19
    TL_SHA_NI_SCHEDULE(w1, w2, w3, w0);
    TL_SHA_NI_GROUP(e1, e0, w1, 1);  // 20-23
    TL_SHA_NI_SCHEDULE(w2, w3, w0, w1);
    TL_SHA_NI_GROUP(e0, e1, w2, 1);  // 24-27
    TL_SHA_NI_SCHEDULE(w3, w0, w1, w2);
    TL_SHA_NI_GROUP(e1, e0, w3, 1);  // 28-31
    TL_SHA_NI_SCHEDULE(w0, w1, w2, w3);
    TL_SHA_NI_GROUP(e0, e1, w0, 1);  // 32-35
    TL_SHA_NI_SCHEDULE(w1, w2, w3, w0);
    TL_SHA_NI_GROUP(e1, e0, w1, 1);  // 36-39
    TL_SHA_NI_SCHEDULE(w2, w3, w0, w1);
    TL_SHA_NI_GROUP(e0, e1, w2, 2);  // 40-43
    TL_SHA_NI_SCHEDULE(w3, w0, w1, w2);
    TL_SHA_NI_GROUP(e1, e0, w3, 2);  // 44-47
    TL_SHA_NI_SCHEDULE(w0, w1, w2, w3);
    TL_SHA_NI_GROUP(e0, e1, w0, 2);  // 48-51
    TL_SHA_NI_SCHEDULE(w1, w2, w3, w0);
    TL_SHA_NI_GROUP(e1, e0, w1, 2);  // 52-55
    TL_SHA_NI_SCHEDULE(w2, w3, w0, w1);
    TL_SHA_NI_GROUP(e0, e1, w2, 2);  // 56-59
    TL_SHA_NI_SCHEDULE(w3, w0, w1, w2);
    TL_SHA_NI_GROUP(e1, e0, w3, 3);  // 60-63
    TL_SHA_NI_SCHEDULE(w0, w1, w2, w3);
    TL_SHA_NI_GROUP(e0, e1, w0, 3);  // 64-67
    TL_SHA_NI_SCHEDULE(w1, w2, w3, w0);
    TL_SHA_NI_GROUP(e1, e0, w1, 3);  // 68-71
    TL_SHA_NI_SCHEDULE(w2, w3, w0, w1);
    TL_SHA_NI_GROUP(e0, e1, w2, 3);  // 72-75
    TL_SHA_NI_SCHEDULE(w3, w0, w1, w2);
    TL_SHA_NI_GROUP(e1, e0, w3, 3);  // 76-79
#undef TL_SHA_NI_GROUP
#undef TL_SHA_NI_SCHEDULE

    // E after the last group comes from the A four rounds back.
    e0 = _mm_sha1nexte_epu32(e0, e_saved);
    abcd = _mm_add_epi32(abcd, abcd_saved);
  }

  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = static_cast<uint32_t>(_mm_extract_epi32(e0, 3));
}

}  // namespace

Sha1::BlockFn accelerated() {
  static const bool available = platform::cpu_has_sha_ni();
  return available ? &blocks_sha_ni : nullptr;
}

#else

Sha1::BlockFn accelerated() { return nullptr; }

#endif

}  // namespace gc::sha1_internal
