// Hashing a whole full-size disc (what verification does) stored as RVZ with
// zstd against the same disc stored plain, in-process. The disc's unused areas
// are junk, as on real discs, so the RVZ reader regenerates most of the image.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_util.h"
#include "disc/disc_image.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/wia_writer.h"

namespace fs = std::filesystem;

namespace {

// Result of one timed hash. ok stays false when opening fails or the digest comes back empty, and
// main then stops the benchmark.
struct HashRun {
  bool ok = false;
  double seconds = 0;
  std::string digest;
};

// The clock starts before open_disc, so the figure covers opening the image as well as hashing it.
// For the RVZ file that includes reading whatever the reader loads when it opens.
HashRun hash_file(const fs::path& path) {
  HashRun run;
  const auto start = std::chrono::steady_clock::now();
  std::string error;
  std::unique_ptr<gc::DiscImage> disc = gc::open_disc(path.string(), error);
  if (!disc) {
    std::printf("FAILED: %s: %s\n", path.c_str(), error.c_str());
    return run;
  }
  run.digest = disc->hash_image({});
  run.seconds = tl::bench::seconds_since(start);
  // An empty digest counts as a failure, and the reason is taken from the reader's error string.
  run.ok = !run.digest.empty();
  if (!run.ok) std::printf("FAILED: hashing %s: %s\n", path.c_str(), disc->reader->error.c_str());
  return run;
}

}  // namespace

int main() {
  const fs::path data_dir = tl::bench::data_dir();
  const fs::path plain = data_dir / "rvz_bench_plain.iso";
  const fs::path rvz = data_dir / "rvz_bench_zstd_v1.rvz";

  tl::test::DiscRecipe recipe = tl::test::standard_disc();
  recipe.image_size = tl::test::kFullDiscSize;
  std::error_code ec;
  // A missing file sets ec and yields a size that can't match, so it is rebuilt as well. The RVZ
  // is removed first because it is made from this plain image and would otherwise stay stale.
  if (fs::file_size(plain, ec) != tl::test::kFullDiscSize) {
    std::printf("writing %s\n", plain.c_str());
    fs::remove(rvz, ec);
    // The gap filler here and the junk seeds given to the RVZ writer come from the same id and
    // disc number.
    recipe.fill_gap = tl::test::fixture_junk_filler(recipe.id, recipe.disc_number);
    if (!tl::test::write_disc(recipe, plain.string())) {
      std::printf("FAILED: cannot write the plain image\n");
      return 1;
    }
  }
  if (!fs::exists(rvz)) {
    std::printf("writing %s\n", rvz.c_str());
    tl::test::WiaOptions options;
    options.rvz = true;
    options.method = 5;
    options.level = 5;
    options.chunk_size = 0x20000;
    options.junk_seeds = tl::test::fixture_junk_seeds(recipe.id, recipe.disc_number);
    std::string error;
    // The writer works on a separate name, and the result is renamed only after success. An
    // interrupted run therefore leaves no file that the exists check above would accept next time.
    const fs::path partial = data_dir / "rvz_bench_zstd.partial";
    if (!tl::test::write_wia_file(plain.string(), partial.string(), options, error) || !fs::exists(partial)) {
      std::printf("FAILED: cannot write the RVZ image: %s\n", error.c_str());
      return 1;
    }
    fs::rename(partial, rvz);
  }

  hash_file(plain);  // bring the plain file into the page cache
  HashRun best_plain, best_rvz;
  // Three rounds, plain then RVZ each time, and each side keeps its fastest run. Every round also
  // compares the two digests, so a wrong RVZ decode fails the benchmark instead of only being
  // timed.
  for (int i = 0; i < 3; ++i) {
    const HashRun p = hash_file(plain);
    const HashRun r = hash_file(rvz);
    if (!p.ok || !r.ok) return 1;
    if (p.digest != r.digest) {
      std::printf("FAILED: digests differ (plain %s, RVZ %s)\n", p.digest.c_str(), r.digest.c_str());
      return 1;
    }
    // i == 0 seeds the best with the first run. A default HashRun has 0 seconds, and no real run
    // would beat it.
    if (i == 0 || p.seconds < best_plain.seconds) best_plain = p;
    if (i == 0 || r.seconds < best_rvz.seconds) best_rvz = r;
  }

  const double mib = tl::test::kFullDiscSize / (1024.0 * 1024.0);
  std::printf("RVZ file %.1f MiB for a %.1f MiB disc\n", fs::file_size(rvz) / (1024.0 * 1024.0), mib);
  std::printf("hash RVZ (zstd)   %6.2f s  %7.0f MiB/s\n", best_rvz.seconds, mib / best_rvz.seconds);
  std::printf("hash plain        %6.2f s  %7.0f MiB/s\n", best_plain.seconds, mib / best_plain.seconds);
  // Plain time over RVZ time, so above 1 means RVZ hashed faster. For example 4.0 s plain and 5.0
  // s RVZ gives 0.800, which meets the 0.6 target.
  std::printf("ratio speed RVZ/plain  %5.3f (target >= 0.6)\n", best_plain.seconds / best_rvz.seconds);
  return 0;
}
