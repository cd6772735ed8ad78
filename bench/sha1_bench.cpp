// SHA-1 throughput over 1 GiB fed in 4 MiB pieces (as image hashing feeds it),
// against OpenSSL's SHA-1 measured in the same run.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/hash_bench.h"
#include "disc/sha1.h"
#include "disc/sha1_internal.h"
#include "tests/support/disc_builder.h"

namespace {

using tl::bench::hash::kPiece;
using tl::bench::hash::kPieces;

// Best of three runs, in MiB/s.
double throughput(const std::function<void()>& run) {
  // Hands the shared helper the wall clock as its timer.
  return tl::bench::hash::throughput(run, tl::bench::wall_seconds);
}

}  // namespace

int main() {
  const std::vector<uint8_t> piece = tl::test::pattern_bytes(kPiece, 1);
  gc::Sha1Digest ours{};
  auto run_ours = [&] {
    gc::Sha1 sha;
    // Feeds the same kPiece buffer kPieces times, so one run hashes the whole 1 GiB without
    // holding 1 GiB in memory.
    for (size_t i = 0; i < kPieces; ++i) sha.update(piece.data(), piece.size());
    // Each run overwrites ours, so after the measurements it holds the digest of the last run,
    // which is a portable-path run.
    ours = sha.finish();
  };

  const double fast = throughput(run_ours);
  // The flag is switched back right after the portable measurement. The accelerated() label
  // printed next then reflects the normal choice.
  gc::sha1_internal::force_portable(true);
  const double portable = throughput(run_ours);
  gc::sha1_internal::force_portable(false);
  std::printf("sha1 (%s path)  %8.0f MiB/s\n", gc::sha1_internal::accelerated() ? "SHA-extension" : "portable", fast);
  std::printf("sha1 (portable path)       %8.0f MiB/s\n", portable);

#if TL_HAVE_OPENSSL
  unsigned char theirs[EVP_MAX_MD_SIZE];
  const double reference = throughput([&] {
    tl::bench::hash::openssl_digest(EVP_sha1(), piece, theirs);
  });
  // Because ours was last set by the portable path, this compares the portable result with
  // OpenSSL's.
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
