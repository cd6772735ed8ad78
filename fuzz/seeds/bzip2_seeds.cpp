// Starting corpus for the bzip2 fuzzer: libbz2 streams of mixed data at a few
// levels, one with two blocks, and two streams joined.
#include "fuzz/seeds/seeds.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/bzip2_ref.h"

namespace {

std::vector<uint8_t> sample(size_t size, uint32_t seed) {
  std::vector<uint8_t> out;
  const char* text = "gallant gus far quest tin lantern disc ";
  while (out.size() < size / 2) out.insert(out.end(), text, text + 39);
  out.insert(out.end(), 300, 'z');
  const std::vector<uint8_t> random = tl::test::pattern_bytes(size / 4, seed);
  out.insert(out.end(), random.begin(), random.end());
  out.resize(size, 0);
  return out;
}

// The fuzzer's size field: exact below 32 KiB, else in 128-byte units.
std::vector<uint8_t> with_size(size_t size, const std::vector<uint8_t>& stream) {
  const size_t field = size < 0x8000 ? size : 0x8000 | (size >> 7);
  std::vector<uint8_t> seed = {static_cast<uint8_t>(field), static_cast<uint8_t>(field >> 8)};
  seed.insert(seed.end(), stream.begin(), stream.end());
  return seed;
}

}  // namespace

TL_FUZZ_SEEDS(bzip2_fuzz) {
  const std::vector<uint8_t> small = sample(3000, 1);
  add("level9", with_size(small.size(), tl::test::libbz2_compress(small.data(), small.size(), 9)));
  // 128,000 bytes: two blocks at level 1, and a multiple of 128.
  const std::vector<uint8_t> large = sample(128000, 2);
  add("two_blocks", with_size(large.size(), tl::test::libbz2_compress(large.data(), large.size(), 1)));
  std::vector<uint8_t> joined = tl::test::libbz2_compress(small.data(), 1000, 5);
  const std::vector<uint8_t> second = tl::test::libbz2_compress(small.data() + 1000, 2000, 2);
  joined.insert(joined.end(), second.begin(), second.end());
  add("two_streams", with_size(small.size(), joined));
}
