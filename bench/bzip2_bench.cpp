// bzip2 decode throughput against libbz2 (BZ2_bzBuffToBuffDecompress) on the
// same streams: a generated disc image, text and code-like binary, each
// compressed in 2 MiB pieces as WIA stores its groups, at levels 9 and 1.
#include <bzlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "disc/decomp/decomp.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/bzip2_ref.h"

namespace {

// Each input is cut into independent streams of 2u << 20 = 2,097,152 bytes; the 6 MiB text, for
// example, becomes three 2 MiB streams.
constexpr size_t kPiece = 2u << 20;

using tl::bench::Stream;

struct Input {
  std::string name;
  std::vector<Stream> streams;
  size_t plain_total = 0;
};

// Compresses each piece separately at `level`, so the last piece may be shorter (n = min(kPiece,
// remaining)); plain_total keeps the whole size, which is what throughput divides by.
Input make_input(const std::string& name, const std::vector<uint8_t>& plain, int level) {
  Input input;
  input.name = name + ", level " + std::to_string(level);
  input.plain_total = plain.size();
  for (size_t at = 0; at < plain.size(); at += kPiece) {
    const size_t n = std::min(kPiece, plain.size() - at);
    input.streams.push_back({tl::test::libbz2_compress(plain.data() + at, n, level), n});
  }
  return input;
}

bool libbz2_decode(const Stream& s, uint8_t* out) {
  // out_len carries the buffer's capacity in and the decoded length out; success needs BZ_OK and
  // exactly plain_size bytes, so a short decode counts as failure.
  unsigned out_len = static_cast<unsigned>(s.plain_size);
  const int r = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out), &out_len,
                                           const_cast<char*>(reinterpret_cast<const char*>(s.packed.data())),
                                           static_cast<unsigned>(s.packed.size()), 0, 0);
  return r == BZ_OK && out_len == s.plain_size;
}

}  // namespace

int main() {
  std::printf("building inputs...\n");
  std::vector<uint8_t> disc = tl::test::build_disc_bytes(tl::test::standard_disc());
  // Caps the disc at 8 MiB, four pieces; a smaller disc stays as it is.
  disc.resize(std::min<size_t>(disc.size(), 8u << 20));
  const std::vector<uint8_t> text = tl::bench::prose_bytes(6u << 20);
  const std::vector<uint8_t> code = tl::bench::code_bytes(6u << 20);
  const std::vector<Input> inputs = {
      make_input("disc image", disc, 9), make_input("text", text, 9), make_input("code-like binary", code, 9),
      make_input("text", text, 1),
  };

  std::printf("%-24s %10s %10s %8s\n", "input", "ours MB/s", "libbz2", "ratio");
  // Starts far above any real ratio so the first input's ratio replaces it; ends as the smallest
  // ours/libbz2 over all inputs.
  double worst = 1e9;
  for (const Input& input : inputs) {
    // Thread CPU time, best of seven rounds of at least 0.15 s each.
    const std::vector<double> speed = tl::bench::best_throughput_mb_s(
        input.streams, input.plain_total,
        {[](const Stream& s, uint8_t* out) {
           return gc::decomp::bzip2_decode(s.packed.data(), s.packed.size(), out, s.plain_size, nullptr);
         },
         libbz2_decode},
        0.15);
    // Results follow the order of the decoders passed in: ours first, then libbz2.
    const double ours = speed[0], ref = speed[1];
    worst = std::min(worst, ours / ref);
    std::printf("%-24s %10.1f %10.1f %7.2fx\n", input.name.c_str(), ours, ref, ours / ref);
  }
  std::printf("worst ratio: %.2fx libbz2 (target >= 1.0)\n", worst);
  return 0;
}
