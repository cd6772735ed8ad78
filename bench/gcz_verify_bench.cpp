// Hashing a full-size GCZ image (open_disc + hash_image, as verification does)
// against hashing the same image stored plain, in the same run. The images
// are written once under $TL_BENCH_DIR: a standard disc whose unused space is
// striped with text, zeros and random bytes, so the GCZ file has compressed,
// highly compressed and stored blocks.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "bench/bench_util.h"
#include "disc/disc_image.h"
#include "tests/support/disc_builder.h"
#include "tests/support/gcz_writer.h"

namespace fs = std::filesystem;

namespace {

// Deterministic content by image offset: 256 KiB stripes of word soup, zeros
// and noise.
void fill_stripes(uint64_t offset, uint8_t* data, size_t length) {
  static const char* const words[] = {"gallant ", "gus ", "rides ", "far ", "into ", "the ", "quest ", "lantern ",
                                      "tin ",     "of ",  "and ",   "a ",   "map ",  "key ", "door\n", "castle "};
  for (size_t i = 0; i < length;) {
    const uint64_t at = offset + i;
    const uint64_t stripe = at >> 18;
    const size_t run = static_cast<size_t>(std::min<uint64_t>(length - i, ((stripe + 1) << 18) - at));
    uint32_t state = static_cast<uint32_t>(at * 2654435761u) | 1;
    switch (stripe % 3) {
      case 0:
        for (size_t k = 0; k < run;) {
          state = state * 1664525u + 1013904223u;
          for (const char* w = words[state >> 28]; *w && k < run; ++w) data[i + k++] = static_cast<uint8_t>(*w);
        }
        break;
      case 1: std::fill(data + i, data + i + run, 0); break;
      default:
        for (size_t k = 0; k < run; ++k) {
          state ^= state << 13;
          state ^= state >> 17;
          state ^= state << 5;
          data[i + k] = static_cast<uint8_t>(state);
        }
    }
    i += run;
  }
}

struct Timing {
  double wall = 0, cpu = 0;
  std::string digest;
};

Timing hash(const std::string& path) {
  Timing t;
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = tl::bench::process_cpu_seconds();
  std::string error;
  auto disc = gc::open_disc(path, error);
  if (!disc) {
    std::printf("FAILED: %s: %s\n", path.c_str(), error.c_str());
    std::exit(1);
  }
  t.digest = disc->hash_image({});
  t.cpu = tl::bench::process_cpu_seconds() - cpu_start;
  t.wall = tl::bench::seconds_since(start);
  return t;
}

}  // namespace

int main() {
  const fs::path data_dir = tl::bench::data_dir();
  const fs::path plain = data_dir / "gcz_bench_plain.iso";
  const fs::path gcz = data_dir / "gcz_bench_v1.gcz";

  std::error_code ec;
  if (fs::file_size(plain, ec) != tl::test::kFullDiscSize) {
    std::printf("writing %s\n", plain.c_str());
    fs::remove(gcz, ec);
    tl::test::DiscRecipe recipe = tl::test::standard_disc();
    recipe.image_size = tl::test::kFullDiscSize;
    recipe.fill_gap = fill_stripes;
    if (!tl::test::write_disc(recipe, plain.string())) {
      std::printf("FAILED: cannot write the plain image\n");
      return 1;
    }
  }
  if (!fs::exists(gcz)) {
    std::printf("writing %s (zlib level 6, 32 KiB blocks)\n", gcz.c_str());
    auto source = tl::test::ImageSource::from_file(plain.string());
    tl::test::GczOptions options;
    options.block_size = 0x8000;
    // A private temporary name: another run may be writing the same image.
    const std::string part = gcz.string() + ".part" + std::to_string(std::random_device{}());
    if (!source || !tl::test::write_gcz(*source, part, options)) {
      std::printf("FAILED: cannot write the GCZ image\n");
      return 1;
    }
    fs::rename(part, gcz, ec);
    if (ec) fs::remove(part, ec);
  }
  std::printf("GCZ file %.0f MiB for a %.0f MiB image\n", fs::file_size(gcz) / 1048576.0,
              tl::test::kFullDiscSize / 1048576.0);

  hash(plain.string());  // bring both files into the page cache
  hash(gcz.string());
  Timing best_plain, best_gcz;
  for (int i = 0; i < 3; ++i) {
    const Timing p = hash(plain.string());
    const Timing g = hash(gcz.string());
    if (p.digest.empty() || p.digest != g.digest) {
      std::printf("FAILED: digests differ (%s vs %s)\n", p.digest.c_str(), g.digest.c_str());
      return 1;
    }
    if (i == 0 || p.wall < best_plain.wall) best_plain = p;
    if (i == 0 || g.wall < best_gcz.wall) best_gcz = g;
  }
  const double mib = tl::test::kFullDiscSize / 1048576.0;
  std::printf("plain hash_image  %6.2f s (cpu %6.2f s)  %6.0f MiB/s\n", best_plain.wall, best_plain.cpu,
              mib / best_plain.wall);
  std::printf("GCZ   hash_image  %6.2f s (cpu %6.2f s)  %6.0f MiB/s\n", best_gcz.wall, best_gcz.cpu,
              mib / best_gcz.wall);
  std::printf("ratio speed GCZ/plain  %5.3f (wall)  %5.3f (cpu)\n", best_plain.wall / best_gcz.wall,
              best_plain.cpu / best_gcz.cpu);
  return 0;
}
