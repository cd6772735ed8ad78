// SHA-256 blocks with the x86 SHA extensions. Compiled for every x86 target;
// the target attribute enables the instructions for this function only, and
// accelerated() hands it out only after cpuid has confirmed them.
#include "launcher/builder/sha256_internal.h"
#include "platform/cpu_features.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define TL_SHA256_X86 1
#include <immintrin.h>
#endif

namespace builder::sha256_internal {

#if TL_SHA256_X86
namespace {

__attribute__((target("sha,sse4.1"))) void blocks_sha_ni(uint32_t state[8], const uint8_t* blocks, size_t count) {
  const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  const __m128i* k = reinterpret_cast<const __m128i*>(kRoundConstants);

  // The round instruction wants the words as ABEF and CDGH.
  const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
  const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (; count > 0; --count, blocks += 64) {
    const __m128i abef_saved = abef;
    const __m128i cdgh_saved = cdgh;
    __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks)), byte_swap);
    __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16)), byte_swap);
    __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 32)), byte_swap);
    __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 48)), byte_swap);
    __m128i msg;

// Four rounds on the schedule words `w_cur` (group `g`): two round
// instructions of two rounds each, the second on the upper half of the sums.
#define TL_SHA_NI_ROUNDS_LOW(w_cur, g)                 \
  msg = _mm_add_epi32(w_cur, _mm_load_si128(k + (g))); \
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, msg)
#define TL_SHA_NI_ROUNDS_HIGH()         \
  msg = _mm_shuffle_epi32(msg, 0x0E); \
  abef = _mm_sha256rnds2_epu32(abef, cdgh, msg)
// The next four schedule words into w_next (which holds the words sixteen
// back, already through the first half of the schedule) from w_prev and w_cur.
#define TL_SHA_NI_SCHEDULE2(w_next, w_prev, w_cur)                           \
  w_next = _mm_add_epi32(w_next, _mm_alignr_epi8(w_cur, w_prev, 4)); \
  w_next = _mm_sha256msg2_epu32(w_next, w_cur)
#define TL_SHA_NI_SCHEDULE1(w_old, w_cur) w_old = _mm_sha256msg1_epu32(w_old, w_cur)

    TL_SHA_NI_ROUNDS_LOW(w0, 0);  // rounds 0-3
    TL_SHA_NI_ROUNDS_HIGH();
    TL_SHA_NI_ROUNDS_LOW(w1, 1);  // 4-7
    TL_SHA_NI_ROUNDS_HIGH();
    TL_SHA_NI_SCHEDULE1(w0, w1);
    TL_SHA_NI_ROUNDS_LOW(w2, 2);  // 8-11
    TL_SHA_NI_ROUNDS_HIGH();
    TL_SHA_NI_SCHEDULE1(w1, w2);

// Groups 3-14 share one shape; the four word registers rotate.
#define TL_SHA_NI_GROUP(w_prev, w_cur, w_next, g, first_half) \
  TL_SHA_NI_ROUNDS_LOW(w_cur, g);                             \
  TL_SHA_NI_SCHEDULE2(w_next, w_prev, w_cur);                 \
  TL_SHA_NI_ROUNDS_HIGH();                                    \
  if (first_half) TL_SHA_NI_SCHEDULE1(w_prev, w_cur)

    TL_SHA_NI_GROUP(w2, w3, w0, 3, true);  // 12-15
    TL_SHA_NI_GROUP(w3, w0, w1, 4, true);  // 16-19
    TL_SHA_NI_GROUP(w0, w1, w2, 5, true);
    TL_SHA_NI_GROUP(w1, w2, w3, 6, true);
    TL_SHA_NI_GROUP(w2, w3, w0, 7, true);
    TL_SHA_NI_GROUP(w3, w0, w1, 8, true);
    TL_SHA_NI_GROUP(w0, w1, w2, 9, true);
    TL_SHA_NI_GROUP(w1, w2, w3, 10, true);
    TL_SHA_NI_GROUP(w2, w3, w0, 11, true);
    TL_SHA_NI_GROUP(w3, w0, w1, 12, true);
    TL_SHA_NI_GROUP(w0, w1, w2, 13, false);
    TL_SHA_NI_GROUP(w1, w2, w3, 14, false);  // 56-59
    TL_SHA_NI_ROUNDS_LOW(w3, 15);                // 60-63
    TL_SHA_NI_ROUNDS_HIGH();
#undef TL_SHA_NI_GROUP
#undef TL_SHA_NI_ROUNDS_LOW
#undef TL_SHA_NI_ROUNDS_HIGH
#undef TL_SHA_NI_SCHEDULE1
#undef TL_SHA_NI_SCHEDULE2

    abef = _mm_add_epi32(abef, abef_saved);
    cdgh = _mm_add_epi32(cdgh, cdgh_saved);
  }

  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

}  // namespace

Sha256::BlockFn accelerated() {
  static const bool available = platform::cpu_has_sha_ni();
  return available ? &blocks_sha_ni : nullptr;
}

#else

Sha256::BlockFn accelerated() { return nullptr; }

#endif

}  // namespace builder::sha256_internal
