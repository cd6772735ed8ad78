// SHA-1 throughput over 1 GiB fed in 4 MiB pieces (as image hashing feeds it),
// against OpenSSL's SHA-1 measured in the same run.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/bench_util.h"
#include "disc/sha1.h"
#include "disc/sha1_internal.h"
#include "tests/support/disc_builder.h"

#if TL_HAVE_OPENSSL
#include <openssl/evp.h>
#endif

namespace {

constexpr size_t kPiece = 4 * 1024 * 1024;
constexpr size_t kPieces = 256;  // 1 GiB
constexpr double kMiB = 1024.0 * 1024.0;

// Best of three runs, in MiB/s.
double throughput(const std::function<void()>& run) {
  return kPiece * kPieces / kMiB / tl::bench::best_seconds(3, run, tl::bench::wall_seconds);
}

}  // namespace

int main() {
  const std::vector<uint8_t> piece = tl::test::pattern_bytes(kPiece, 1);
  gc::Sha1Digest ours{};
  auto run_ours = [&] {
    gc::Sha1 sha;
    for (size_t i = 0; i < kPieces; ++i) sha.update(piece.data(), piece.size());
    ours = sha.finish();
  };

  const double fast = throughput(run_ours);
  gc::sha1_internal::force_portable(true);
  const double portable = throughput(run_ours);
  gc::sha1_internal::force_portable(false);
  std::printf("sha1 (%s path)  %8.0f MiB/s\n", gc::sha1_internal::accelerated() ? "SHA-extension" : "portable", fast);
  std::printf("sha1 (portable path)       %8.0f MiB/s\n", portable);

#if TL_HAVE_OPENSSL
  unsigned char theirs[EVP_MAX_MD_SIZE];
  const double reference = throughput([&] {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr);
    for (size_t i = 0; i < kPieces; ++i) EVP_DigestUpdate(ctx, piece.data(), piece.size());
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, theirs, &length);
    EVP_MD_CTX_free(ctx);
  });
  if (!std::equal(ours.begin(), ours.end(), theirs)) {
    std::printf("MISMATCH: digests differ from OpenSSL\n");
    return 1;
  }
  std::printf("openssl SHA1                %8.0f MiB/s\n", reference);
  std::printf("ratio sha1/openssl          %8.3f (target >= 0.95)\n", fast / reference);
  std::printf("ratio portable/openssl      %8.3f\n", portable / reference);
#else
  std::printf("OpenSSL not found: no reference figure\n");
#endif
  return 0;
}
