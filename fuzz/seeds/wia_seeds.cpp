// Starting corpus for the WIA/RVZ fuzzer: a small disc written with every
// compression method, with gaps, zero groups and RVZ junk packing.
#include "fuzz/seeds/seeds.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/wia_writer.h"

// One recipe is built twice, once with zero-filled gaps and once with gaps filled by the junk
// filler, and each image is then written out in every listed format.
TL_FUZZ_SEEDS(wia_fuzz) {
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.apploader_code.assign(0x40, 0x60);
  // A 0x9000-byte gap between files, wider than the smallest chunk size used below (0x8000).
  recipe.file_gap = 0x9000;
  const std::vector<uint8_t> zero_gaps = tl::test::build_disc_bytes(recipe);
  // Set only after the first build, so `zero_gaps` keeps its zero gaps. The filler is derived from
  // the disc's id and number.
  recipe.fill_gap = tl::test::fixture_junk_filler(recipe.id, recipe.disc_number);
  const std::vector<uint8_t> junk_gaps = tl::test::build_disc_bytes(recipe);

  struct Seed {
    const char* name;
    bool rvz;
    uint32_t method;
    uint32_t chunk_size;
  };
  // The RVZ rows skip method 1 and add method 5, and chunk sizes range from 0x8000 to 0x20000.
  const Seed seeds[] = {
      {"wia_none", false, 0, 0x8000},  {"wia_purge", false, 1, 0x10000}, {"wia_bzip2", false, 2, 0x8000},
      {"wia_lzma", false, 3, 0x20000}, {"wia_lzma2", false, 4, 0x8000},  {"rvz_none", true, 0, 0x8000},
      {"rvz_bzip2", true, 2, 0x10000}, {"rvz_lzma", true, 3, 0x8000},    {"rvz_lzma2", true, 4, 0x20000},
      {"rvz_zstd", true, 5, 0x8000},
  };
  for (const Seed& seed : seeds) {
    tl::test::WiaOptions options;
    options.rvz = seed.rvz;
    options.method = seed.method;
    options.level = 1;
    options.chunk_size = seed.chunk_size;
    options.zero_gaps = true;
    add(seed.name, tl::test::build_wia_bytes(zero_gaps, options));
    // Each RVZ row also yields a "_junk" seed from the junk-filled image, with junk seeds from the
    // same id and disc number. The 10 rows therefore give 15 seeds.
    if (seed.rvz) {
      options.zero_gaps = false;
      options.junk_seeds = tl::test::fixture_junk_seeds(recipe.id, recipe.disc_number);
      add(std::string(seed.name) + "_junk", tl::test::build_wia_bytes(junk_gaps, options));
    }
  }
}
