// SHA-256 throughput over 1 GiB fed in 4 MiB pieces, against OpenSSL's
// SHA-256 measured in the same run.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "bench/hash_bench.h"
#include "launcher/builder/sha256.h"
#include "launcher/builder/sha256_internal.h"
#include "tests/support/disc_builder.h"

namespace {

using tl::bench::hash::kPiece;
using tl::bench::hash::kPieces;

// Best of three runs, in MiB/s of this thread's CPU time.
double throughput(const std::function<void()>& run) { return tl::bench::hash::throughput(run); }

}  // namespace

int main() {
  const std::vector<uint8_t> piece = tl::test::pattern_bytes(kPiece, 1);
  builder::Sha256Digest ours{};
  auto run_ours = [&] {
    builder::Sha256 sha;
    for (size_t i = 0; i < kPieces; ++i) sha.update(piece.data(), piece.size());
    ours = sha.finish();
  };

#if TL_HAVE_OPENSSL
  unsigned char theirs[EVP_MAX_MD_SIZE];
  auto run_openssl = [&] {
    tl::bench::hash::openssl_digest(EVP_sha256(), piece, theirs);
  };
  // Taking turns, so that load from other processes hits both alike.
  double fast = 0, reference = 0;
  for (int round = 0; round < 2; ++round) {
    fast = std::max(fast, throughput(run_ours));
    reference = std::max(reference, throughput(run_openssl));
  }
#else
  const double fast = throughput(run_ours);
#endif
  builder::sha256_internal::force_portable(true);
  const double portable = throughput(run_ours);
  builder::sha256_internal::force_portable(false);
  std::printf("sha256 (%s path)  %8.0f MiB/s\n",
              builder::sha256_internal::accelerated() ? "SHA-extension" : "portable", fast);
  std::printf("sha256 (portable path)       %8.0f MiB/s\n", portable);

#if TL_HAVE_OPENSSL
  if (!std::equal(ours.begin(), ours.end(), theirs)) {
    std::printf("MISMATCH: digests differ from OpenSSL\n");
    return 1;
  }
  std::printf("openssl SHA256               %8.0f MiB/s\n", reference);
  std::printf("ratio sha256/openssl         %8.3f (target >= 0.95)\n", fast / reference);
  std::printf("ratio portable/openssl       %8.3f\n", portable / reference);
#else
  std::printf("OpenSSL not found: no reference figure\n");
#endif
  return 0;
}
