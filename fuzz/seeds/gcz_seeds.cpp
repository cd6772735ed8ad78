// Starting corpus for the GCZ fuzzer: a small disc with compressed blocks,
// stored blocks and a short last block.
#include "fuzz/seeds/seeds.h"
#include "tests/support/disc_builder.h"
#include "tests/support/gcz_writer.h"

TL_FUZZ_SEEDS(gcz_fuzz) {
  const std::vector<uint8_t> image = tl::test::build_disc_bytes(tl::test::small_disc());
  tl::test::GczOptions options;
  options.block_size = 0x4000;
  add("small_16k", tl::test::gcz_bytes(image, options));
  std::vector<uint8_t> cut = image;
  cut.resize(cut.size() - 1000);
  options.block_size = 0x2000;
  options.force_stored = [](uint32_t block) { return block % 3 == 1; };
  add("short_8k_stored", tl::test::gcz_bytes(cut, options));
}
