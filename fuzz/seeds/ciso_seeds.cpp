// Starting corpus for the CISO fuzzer: a small disc with absent blocks and a
// short last block, at two block sizes.
#include "fuzz/seeds/seeds.h"
#include "tests/support/ciso_writer.h"
#include "tests/support/disc_builder.h"

TL_FUZZ_SEEDS(ciso_fuzz) {
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.file_gap = 0x9000;
  const std::vector<uint8_t> image = tl::test::build_disc_bytes(recipe);
  tl::test::CisoOptions options;
  options.block_size = 0x8000;
  add("small_32k", tl::test::ciso_bytes(image, options));
  options.block_size = 0x4000;
  options.short_last_block = true;
  add("small_16k_short", tl::test::ciso_bytes(image, options));
}
