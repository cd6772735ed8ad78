// LZMA and LZMA2 decode throughput against liblzma's raw decoder on the same
// streams: a generated disc image, text and code-like binary, each compressed
// in 2 MiB pieces as WIA stores its groups.
#include <lzma.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "disc/decomp/decomp.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/lzma_ref.h"

namespace {

// Each piece is 2 MiB (2,097,152 bytes) and is compressed on its own, so a 6 MiB input becomes
// three streams and a 5 MiB one would become pieces of 2, 2 and 1 MiB.
constexpr size_t kPiece = 2u << 20;

using tl::bench::Stream;

// Every piece's compression writes into the same `properties` and `dictionary_byte`, so decoding
// uses the values left by the last piece for all pieces; this depends on every piece using the
// same options.
struct Input {
  std::string name;
  std::vector<Stream> lzma, lzma2;
  uint8_t properties[5] = {};
  uint8_t dictionary_byte = 0;
  size_t plain_total = 0;
};

// The LZMA and LZMA2 lists are built side by side, so index k in both holds the same plain bytes.
// The 4 MiB dictionary is larger than any piece.
Input make_input(const std::string& name, const std::vector<uint8_t>& plain) {
  Input input;
  input.name = name;
  input.plain_total = plain.size();
  tl::test::LzmaOptions options;
  options.dict_size = 1u << 22;
  for (size_t at = 0; at < plain.size(); at += kPiece) {
    const size_t n = std::min(kPiece, plain.size() - at);
    input.lzma.push_back({tl::test::liblzma_lzma1(plain.data() + at, n, options, input.properties), n});
    input.lzma2.push_back({tl::test::liblzma_lzma2(plain.data() + at, n, options, &input.dictionary_byte), n});
  }
  return input;
}

// Decodes the properties into filter options, then decodes the stream in one call into `out`. It
// counts as success only when exactly `plain_size` bytes come out.
bool liblzma_decode(lzma_vli id, const uint8_t* properties, size_t properties_size, const Stream& s, uint8_t* out) {
  lzma_filter filters[2] = {{id, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, properties, properties_size) != LZMA_OK) return false;
  size_t in_pos = 0, out_pos = 0;
  const lzma_ret r =
      lzma_raw_buffer_decode(filters, nullptr, s.packed.data(), &in_pos, s.packed.size(), out, &out_pos, s.plain_size);
  // The options were allocated with the default (null) allocator, so they are released with plain
  // `free`.
  free(filters[0].options);
  return (r == LZMA_OK || r == LZMA_STREAM_END) && out_pos == s.plain_size;
}

}  // namespace

int main() {
  std::printf("building inputs...\n");
  std::vector<uint8_t> disc = tl::test::build_disc_bytes(tl::test::standard_disc());
  // The image is capped at 8 MiB, which gives at most four pieces.
  disc.resize(std::min<size_t>(disc.size(), 8u << 20));
  const std::vector<Input> inputs = {
      make_input("disc image", disc),
      make_input("text", tl::bench::prose_bytes(6u << 20)),
      make_input("code-like binary", tl::bench::code_bytes(6u << 20)),
  };

  std::printf("%-20s %-6s %10s %10s %8s\n", "input", "format", "ours MB/s", "liblzma", "ratio");
  // Index 0 is LZMA and index 1 is LZMA2. The large start value means the first ratio always
  // replaces it.
  double worst[2] = {1e9, 1e9};
  for (const Input& input : inputs) {
    for (int lzma2 = 0; lzma2 < 2; ++lzma2) {
      const std::vector<Stream>& streams = lzma2 ? input.lzma2 : input.lzma;
      // Thread CPU time, best of seven rounds of at least 0.15 s each.
      const std::vector<double> speed = tl::bench::best_throughput_mb_s(
          streams, input.plain_total,
          {[&](const Stream& s, uint8_t* out) {
             return lzma2 ? gc::decomp::lzma2_decode(input.dictionary_byte, s.packed.data(), s.packed.size(), out,
                                                     s.plain_size, nullptr)
                          : gc::decomp::lzma_decode(input.properties, s.packed.data(), s.packed.size(), out,
                                                    s.plain_size, nullptr);
           },
           [&](const Stream& s, uint8_t* out) {
             return lzma2 ? liblzma_decode(LZMA_FILTER_LZMA2, &input.dictionary_byte, 1, s, out)
                          : liblzma_decode(LZMA_FILTER_LZMA1, input.properties, 5, s, out);
           }},
          0.15);
      // The speeds come back in the order the decoders were passed: ours first, then liblzma.
      const double ours = speed[0], ref = speed[1];
      worst[lzma2] = std::min(worst[lzma2], ours / ref);
      std::printf("%-20s %-6s %10.1f %10.1f %7.2fx\n", input.name.c_str(), lzma2 ? "lzma2" : "lzma", ours, ref,
                  ours / ref);
    }
  }
  std::printf("worst ratio: lzma %.2fx, lzma2 %.2fx liblzma (target >= 0.9)\n", worst[0], worst[1]);
  return 0;
}
