// Starting corpus for the whole-path fuzzer: one small disc in every container
// kind, and headers that claim more than the image holds.
#include "disc/bytes.h"
#include "fuzz/seeds/seeds.h"
#include "tests/support/ciso_writer.h"
#include "tests/support/disc_builder.h"
#include "tests/support/gcz_writer.h"
#include "tests/support/ref/wia_writer.h"

TL_FUZZ_SEEDS(disc_path_fuzz) {
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.apploader_code.assign(0x40, 0x60);
  recipe.file_gap = 0;
  const std::vector<uint8_t> image = tl::test::build_disc_bytes(recipe);
  const tl::test::DiscLayout layout = tl::test::layout_disc(recipe);

  add("plain", image);
  add("ciso", tl::test::ciso_bytes(image));
  add("gcz", tl::test::gcz_bytes(image, {0x4000, 6, {}}));
  for (const bool rvz : {false, true}) {
    tl::test::WiaOptions options;
    options.rvz = rvz;
    options.method = rvz ? 5 : 4;
    options.level = 1;
    options.chunk_size = 0x8000;
    options.zero_gaps = true;
    add(rvz ? "rvz" : "wia", tl::test::build_wia_bytes(image, options));
  }

  // Claims of 1.3 GB in a CISO image whose other 2 MiB blocks are absent.
  std::vector<uint8_t> padded = image;
  padded.resize(0x200000, 0);
  auto claim = [&](const char* name, size_t at) {
    std::vector<uint8_t> bytes = padded;
    gc::store_be32(&bytes[at], 1300000000u);
    add(name, tl::test::ciso_bytes(bytes, {0x200000, true, false}));
  };
  claim("ciso_fst_claim", 0x428);
  claim("ciso_apploader_claim", 0x2440 + 0x14);
  claim("ciso_dol_claim", layout.dol_offset + 0xAC + 4 * 10);
}
