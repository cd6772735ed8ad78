// Zstandard decode throughput against libzstd's ZSTD_decompressDCtx on the
// same streams: a generated disc image (whole, and in 128 KiB frames as RVZ
// stores its chunks), text, prose and disc-like binary data, at several levels.
#include <zstd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "disc/decomp/decomp.h"
#include "tests/support/ref/zstd_ref.h"
#include "tests/support/disc_builder.h"

namespace {

using tl::bench::Stream;

struct Input {
  std::string name;
  std::vector<Stream> streams;
  size_t plain_total = 0;
  size_t packed_total = 0;
};

Input make_input(const std::string& name, const std::vector<uint8_t>& plain, size_t frame_size, int level) {
  Input input{name + ", level " + std::to_string(level), {}, plain.size(), 0};
  tl::test::ZstdOptions options;
  options.level = level;
  for (size_t at = 0; at < plain.size(); at += frame_size) {
    const size_t n = std::min(frame_size, plain.size() - at);
    input.streams.push_back({tl::test::zstd_compress(plain.data() + at, n, options), n});
    input.packed_total += input.streams.back().packed.size();
  }
  return input;
}

// Seconds for one pass over all streams of the input.
template <typename Decode>
double pass_seconds(const Input& input, uint8_t* out, Decode&& decode) {
  const auto start = std::chrono::steady_clock::now();
  for (const Stream& s : input.streams) {
    if (!decode(s, out)) {
      std::fprintf(stderr, "decode failed: %s\n", input.name.c_str());
      std::exit(1);
    }
  }
  return tl::bench::seconds_since(start);
}

}  // namespace

int main() {
  std::printf("building inputs...\n");
  // The standard fixture disc with its files' contents swapped for code-like
  // and prose bytes, so that the image compresses roughly like a game's.
  tl::test::DiscRecipe recipe = tl::test::standard_disc();
  uint32_t seed = 1;
  for (tl::test::FixtureFile& file : recipe.files) {
    if (file.is_dir || file.data.empty()) continue;
    ++seed;
    file.data = seed % 2 ? tl::test::zstd_binary_sample(file.data.size(), seed)
                         : tl::bench::prose_bytes(file.data.size(), seed);
  }
  const std::vector<uint8_t> disc = tl::test::build_disc_bytes(recipe);
  const std::vector<uint8_t> prose = tl::bench::prose_bytes(8 << 20);
  const std::vector<uint8_t> text = tl::test::zstd_text_sample(8 << 20);
  const std::vector<uint8_t> binary = tl::test::zstd_binary_sample(8 << 20);
  std::vector<Input> inputs;
  for (int level : {-1, 1, 5, 19}) inputs.push_back(make_input("disc image", disc, disc.size(), level));
  inputs.push_back(make_input("disc image, 128 KiB frames", disc, 128 << 10, 5));
  for (int level : {1, 5, 19}) inputs.push_back(make_input("text", text, text.size(), level));
  for (int level : {-5, 1, 5}) inputs.push_back(make_input("prose", prose, prose.size(), level));
  for (int level : {1, 5, 19}) inputs.push_back(make_input("disc-like binary", binary, binary.size(), level));

  ZSTD_DCtx* dctx = ZSTD_createDCtx();
  size_t largest = 0;
  for (const Input& input : inputs)
    for (const Stream& s : input.streams) largest = std::max(largest, s.plain_size);
  std::vector<uint8_t> out(largest);

  std::printf("%-38s %7s %10s %10s %8s\n", "input", "ratio", "ours MB/s", "libzstd", "vs zstd");
  double worst = 1e9;
  for (const Input& input : inputs) {
    // Fastest of many short passes, the decoders taking turns, so that load
    // from other processes hits both alike and quiet moments count.
    double ours_s = 1e9, reference_s = 1e9;
    for (int round = 0; round < 50; ++round) {
      ours_s = std::min(ours_s, pass_seconds(input, out.data(), [](const Stream& s, uint8_t* o) {
        return gc::decomp::zstd_decode(s.packed.data(), s.packed.size(), o, s.plain_size, nullptr);
      }));
      reference_s = std::min(reference_s, pass_seconds(input, out.data(), [&](const Stream& s, uint8_t* o) {
        return ZSTD_decompressDCtx(dctx, o, s.plain_size, s.packed.data(), s.packed.size()) == s.plain_size;
      }));
    }
    const double ours = input.plain_total / ours_s / 1e6, reference = input.plain_total / reference_s / 1e6;
    worst = std::min(worst, ours / reference);
    std::printf("%-38s %6.2fx %10.0f %10.0f %7.2fx\n", input.name.c_str(),
                static_cast<double>(input.plain_total) / input.packed_total, ours, reference, ours / reference);
  }
  ZSTD_freeDCtx(dctx);
  std::printf("worst ratio: %.2fx libzstd (target >= 0.7)\n", worst);
  return 0;
}
