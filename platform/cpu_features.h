#pragma once
// What the processor offers, asked once at run time with cpuid. Code built
// with per-function target attributes hands out the fast path only when the
// answer is yes; elsewhere (other processors, other compilers) it is no.

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <cpuid.h>
#define TL_CPU_FEATURES_X86 1
#endif

namespace platform {

// The x86 SHA extensions together with the SSSE3 and SSE4.1 instructions the
// hash code around them uses.
inline bool cpu_has_sha_ni() {
#if TL_CPU_FEATURES_X86
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
  const bool ssse3 = (ecx & (1u << 9)) != 0;
  const bool sse41 = (ecx & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
  const bool sha = (ebx & (1u << 29)) != 0;
  return ssse3 && sse41 && sha;
#else
  return false;
#endif
}

}  // namespace platform
