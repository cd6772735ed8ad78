// Starting corpora for the disc and DOL fuzzers: small valid discs and DOLs
// from the fixture builders, plus a few that are damaged in typical ways.
#include "disc/bytes.h"
#include "fuzz/seeds/seeds.h"
#include "tests/support/disc_builder.h"
#include "tests/support/dol_builder.h"

namespace {

// Small discs keep the fuzzer fast: no apploader code, tight gaps.
tl::test::DiscRecipe compact(tl::test::DiscRecipe recipe) {
  recipe.apploader_code.assign(0x40, 0x60);
  recipe.apploader_trailer.clear();
  recipe.file_gap = 0;
  for (tl::test::FixtureFile& file : recipe.files) {
    if (file.data.size() > 256) file.data.resize(256);
  }
  recipe.image_size = tl::test::layout_disc(recipe).image_size;
  return recipe;
}

}  // namespace

TL_FUZZ_SEEDS(open_disc_fuzz) {
  tl::test::DiscRecipe small = compact(tl::test::small_disc());
  small.image_size = 0;
  const tl::test::DiscLayout layout = tl::test::layout_disc(small);
  small.image_size = layout.entries.back().offset + layout.entries.back().size;
  add("small", tl::test::build_disc_bytes(small));

  tl::test::DiscRecipe rich = compact(tl::test::standard_disc());
  rich.image_size = 0;
  const tl::test::DiscLayout rich_layout = tl::test::layout_disc(rich);
  rich.image_size = rich_layout.entries.back().offset + rich_layout.entries.back().size;
  add("standard", tl::test::build_disc_bytes(rich));

  std::vector<uint8_t> truncated = tl::test::build_disc_bytes(small);
  truncated.resize(truncated.size() - 3);
  add("truncated", truncated);

  std::vector<uint8_t> deep_folder = tl::test::build_disc_bytes(small);
  gc::store_be32(&deep_folder[layout.fst_offset + 12 * 2 + 8], 2);  // folder that ends at itself
  add("folder_ends_at_itself", deep_folder);

  std::vector<uint8_t> header_only(0x440, 0);
  gc::store_be32(&header_only[0x1C], 0xC2339F3Du);
  add("header_only", header_only);
}

TL_FUZZ_SEEDS(parse_dol_fuzz) {
  add("standard", tl::test::standard_dol());
  tl::test::DolRecipe recipe;
  recipe.sections = {{true, 0x80003000u, tl::test::be_words({0x4E800020u})},
                   {true, 0x80003100u, tl::test::be_words({0x60000000u, 0x4E800020u})},
                   {false, 0x817FFFF0u, std::vector<uint8_t>(16, 0xAB)}};
  recipe.entry = 0x80003104u;
  recipe.bss_address = 0x80100000u;
  recipe.bss_size = 0x20u;
  add("three_sections", tl::test::build_dol(recipe));
  add("header_only", std::vector<uint8_t>(256, 0));
}
