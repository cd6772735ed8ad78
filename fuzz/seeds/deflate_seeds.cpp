// Starting corpus for the Deflate fuzzer: zlib streams of text and binary
// data at several levels and strategies, raw and wrapped, each behind the
// two bytes that choose the mode and the exact output size.
#include <zlib.h>

#include "fuzz/seeds/seeds.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/deflate_ref.h"

TL_FUZZ_SEEDS(deflate_fuzz) {
  std::vector<uint8_t> text;
  for (int i = 0; text.size() < 6000; ++i) {
    const std::string line = "line " + std::to_string(i * 7919 % 1000) + ": gallant gus, far quest\n";
    text.insert(text.end(), line.begin(), line.end());
  }
  text.resize(6000);  // a multiple of 8, as the fuzzer's sizes are
  std::vector<uint8_t> mixed = tl::test::pattern_bytes(3000, 9);
  mixed.insert(mixed.end(), 2000, 0);
  mixed.insert(mixed.end(), text.begin(), text.begin() + 3000);  // 8000 bytes
  const struct {
    const char* name;
    const std::vector<uint8_t>& data;
  } inputs[] = {{"text", text}, {"mixed", mixed}};
  const struct {
    const char* name;
    int level;
    int strategy;
  } settings[] = {{"stored", 0, Z_DEFAULT_STRATEGY}, {"fast", 1, Z_DEFAULT_STRATEGY}, {"best", 9, Z_DEFAULT_STRATEGY},
                  {"fixed", 6, Z_FIXED},           {"rle", 6, Z_RLE},               {"huffman", 6, Z_HUFFMAN_ONLY}};
  for (const auto& input : inputs) {
    for (const auto& setting : settings) {
      for (bool zlib : {false, true}) {
        const size_t units = input.data.size() / 8;
        std::vector<uint8_t> seed = {static_cast<uint8_t>(((units & 0x7F) << 1) | (zlib ? 1 : 0)),
                                     static_cast<uint8_t>(units >> 7)};
        const std::vector<uint8_t> stream = tl::test::zlib_deflate(
            input.data, setting.level, zlib ? tl::test::DeflateWrapper::Zlib : tl::test::DeflateWrapper::Raw,
            setting.strategy);
        seed.insert(seed.end(), stream.begin(), stream.end());
        add(std::string(input.name) + "_" + setting.name + (zlib ? "_zlib" : "_raw"), seed);
      }
    }
  }
}
