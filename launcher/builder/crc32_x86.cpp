// CRC-32 by folding 64-byte stretches with carry-less multiplies (x86
// PCLMULQDQ). The folded 128-bit remainder is congruent to everything before
// it, so the byte-wise table finishes it together with the last bytes.
#include "launcher/builder/crc32_internal.h"

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define TL_CRC32_X86 1
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace builder::crc32_internal {

#if TL_CRC32_X86
namespace {

// Folding constants: x^n mod P for the reflected polynomial, bit-reflected
// over 33 bits. A 128-bit stretch moves forward by D bits as its low half
// times x^(D+32) plus its high half times x^(D-32).
constexpr long long kFold512Low = 0x154442bd4;   // x^544
constexpr long long kFold512High = 0x1c6e41596;  // x^480
constexpr long long kFold128Low = 0x1751997d0;   // x^160
constexpr long long kFold128High = 0x0ccaa009e;  // x^96

__attribute__((target("pclmul,sse4.1"))) inline __m128i fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

__attribute__((target("pclmul,sse4.1"))) uint32_t update_pclmul(uint32_t crc, const uint8_t* data, size_t length) {
  if (length < 64) return update_portable(crc, data, length);
  auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };

  __m128i x0 = _mm_xor_si128(load(data), _mm_cvtsi32_si128(static_cast<int>(~crc)));
  __m128i x1 = load(data + 16);
  __m128i x2 = load(data + 32);
  __m128i x3 = load(data + 48);
  data += 64;
  length -= 64;

  const __m128i k512 = _mm_set_epi64x(kFold512High, kFold512Low);
  for (; length >= 64; data += 64, length -= 64) {
    x0 = fold(x0, k512, load(data));
    x1 = fold(x1, k512, load(data + 16));
    x2 = fold(x2, k512, load(data + 32));
    x3 = fold(x3, k512, load(data + 48));
  }

  const __m128i k128 = _mm_set_epi64x(kFold128High, kFold128Low);
  __m128i x = fold(x0, k128, x1);
  x = fold(x, k128, x2);
  x = fold(x, k128, x3);
  for (; length >= 16; data += 16, length -= 16) x = fold(x, k128, load(data));

  alignas(16) uint8_t remainder[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(remainder), x);
  return ~register_bytewise(register_bytewise(0, remainder, 16), data, length);
}

bool cpu_has_pclmul() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool pclmul = (ecx & (1u << 1)) != 0;
  const bool sse41 = (ecx & (1u << 19)) != 0;
  return pclmul && sse41;
}

}  // namespace

UpdateFn accelerated() {
  static const bool available = cpu_has_pclmul();
  return available ? &update_pclmul : nullptr;
}

#else

UpdateFn accelerated() { return nullptr; }

#endif

}  // namespace builder::crc32_internal
