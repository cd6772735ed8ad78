// Shared by the hash benchmarks: the input (1 GiB fed in 4 MiB pieces), the
// throughput of one hashing run and OpenSSL's digest of the same input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "bench/bench_util.h"

#if TL_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace tl::bench::hash {

constexpr size_t kPiece = 4 * 1024 * 1024;
constexpr size_t kPieces = 256;  // 1 GiB
constexpr double kMiB = 1024.0 * 1024.0;

// Best of three runs of `run` (which hashes kPieces pieces), in MiB/s of
// `clock`.
inline double throughput(const std::function<void()>& run, double (*clock)() = thread_cpu_seconds) {
  return kPiece * kPieces / kMiB / best_seconds(3, run, clock);
}

#if TL_HAVE_OPENSSL
// OpenSSL's `md` digest of `piece` fed kPieces times, into `out`.
inline void openssl_digest(const EVP_MD* md, const std::vector<uint8_t>& piece, unsigned char* out) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, md, nullptr);
  for (size_t i = 0; i < kPieces; ++i) EVP_DigestUpdate(ctx, piece.data(), piece.size());
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx, out, &length);
  EVP_MD_CTX_free(ctx);
}
#endif

}  // namespace tl::bench::hash
