// Starting corpora for the LZMA and LZMA2 fuzzers: liblzma streams of mixed
// data with several lc/lp/pb, and LZMA2 streams with stored chunks.
#include "fuzz/seeds/seeds.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/lzma_ref.h"

namespace {

// Repeats the 39-byte phrase until at least half the size, then adds size/4 pattern bytes, then
// pads with zeros; for 3000 this gives 1521 text bytes, 750 pattern bytes and 729 zeros.
std::vector<uint8_t> sample(size_t size, uint32_t seed) {
  std::vector<uint8_t> out;
  const char* text = "gallant gus far quest tin lantern disc ";
  while (out.size() < size / 2) out.insert(out.end(), text, text + 39);
  const std::vector<uint8_t> random = tl::test::pattern_bytes(size / 4, seed);
  out.insert(out.end(), random.begin(), random.end());
  out.resize(size, 0);
  return out;
}

// The fuzzers' size field: exact below 32 KiB, else in 128-byte units.
std::vector<uint8_t> size_field(size_t size) {
  // Sizes of 32 KiB and up store size/128 with the top bit set, for example 40960 gives 0x8000 |
  // 320 = 0x8140, which the fuzzer decodes as 320 << 7 = 40960; only multiples of 128 survive
  // exactly.
  const size_t field = size < 0x8000 ? size : 0x8000 | (size >> 7);
  // Low byte first, as the fuzzers read it.
  return {static_cast<uint8_t>(field), static_cast<uint8_t>(field >> 8)};
}

}  // namespace

TL_FUZZ_SEEDS(lzma_fuzz) {
  struct Case {
    const char* name;
    uint32_t lc, lp, pb;
    size_t size;
  };
  for (const Case& c : {Case{"lc3_lp0_pb2", 3, 0, 2, 3000}, Case{"lc0_lp2_pb0", 0, 2, 0, 2000},
                        Case{"lc4_lp0_pb4", 4, 0, 4, 40960}}) {
    // The pattern seed follows lc, so each case gets different random bytes.
    const std::vector<uint8_t> plain = sample(c.size, c.lc + 1);
    tl::test::LzmaOptions options;
    options.lc = c.lc;
    options.lp = c.lp;
    options.pb = c.pb;
    options.dict_size = 1u << 16;
    uint8_t props[5];
    const std::vector<uint8_t> packed = tl::test::liblzma_lzma1(plain.data(), plain.size(), options, props);
    // The five property bytes from the encoder lead the seed, followed by the size field and the
    // stream, as lzma_fuzz expects.
    std::vector<uint8_t> seed(props, props + 5);
    const std::vector<uint8_t> field = size_field(plain.size());
    seed.insert(seed.end(), field.begin(), field.end());
    seed.insert(seed.end(), packed.begin(), packed.end());
    add(c.name, seed);
  }
}

TL_FUZZ_SEEDS(lzma2_fuzz) {
  struct Case {
    const char* name;
    uint32_t preset;
    size_t size;
  };
  // 150016 is 1172 × 128, so the unit form of the size field encodes it exactly.
  for (const Case& c : {Case{"small", 6, 3000}, Case{"stored_chunks", 0, 150016}}) {
    const std::vector<uint8_t> plain = sample(c.size, 7);
    tl::test::LzmaOptions options;
    options.preset = c.preset;
    uint8_t dictionary_byte = 0;
    const std::vector<uint8_t> packed =
        tl::test::liblzma_lzma2(plain.data(), plain.size(), options, &dictionary_byte);
    // The dictionary byte from the encoder comes first, as lzma2_fuzz reads it.
    std::vector<uint8_t> seed = {dictionary_byte};
    const std::vector<uint8_t> field = size_field(plain.size());
    seed.insert(seed.end(), field.begin(), field.end());
    seed.insert(seed.end(), packed.begin(), packed.end());
    add(c.name, seed);
  }
}
