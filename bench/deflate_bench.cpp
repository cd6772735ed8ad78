// Deflate decode throughput against zlib and libdeflate on the same streams:
// a generated disc image (whole, and in 32 KiB blocks as GCZ stores it),
// text, code-like binary data and already-compressed bytes; raw and zlib-wrapped.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "disc/decomp/decomp.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/deflate_ref.h"

namespace {

using tl::test::DeflateWrapper;

using tl::bench::Stream;

// One source compressed block by block, once as raw deflate and once zlib-wrapped; each stream
// keeps its plain size, and plain_total is the sum of all of them.
struct Input {
  std::string name;
  std::vector<Stream> raw;
  std::vector<Stream> zlib;
  size_t plain_total = 0;
};

Input make_input(const std::string& name, const std::vector<uint8_t>& plain, size_t block_size) {
  Input input{name, {}, {}, plain.size()};
  // A block_size equal to the whole size gives one stream; with 32 KiB blocks an 8 MiB input gives
  // 256 streams, and a size that is not a multiple leaves a shorter last block.
  for (size_t at = 0; at < plain.size(); at += block_size) {
    const size_t n = std::min(block_size, plain.size() - at);
    input.raw.push_back({tl::test::zlib_deflate(plain.data() + at, n, 6, DeflateWrapper::Raw), n});
    input.zlib.push_back({tl::test::zlib_deflate(plain.data() + at, n, 6, DeflateWrapper::Zlib), n});
  }
  return input;
}

bool zlib_inflate(const Stream& s, uint8_t* out, bool raw) {
  // Zlib-wrapped streams go through uncompress, which must report Z_OK and give exactly the plain
  // size.
  if (!raw) {
    uLongf out_len = static_cast<uLongf>(s.plain_size);
    return uncompress(out, &out_len, s.packed.data(), static_cast<uLong>(s.packed.size())) == Z_OK &&
           out_len == s.plain_size;
  }
  z_stream z{};
  // Window bits of -15 select raw deflate with no header or checksum.
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(s.packed.data());
  z.avail_in = static_cast<uInt>(s.packed.size());
  z.next_out = out;
  z.avail_out = static_cast<uInt>(s.plain_size);
  // One Z_FINISH call is enough because the output buffer holds the whole plain size; success
  // needs the stream's end and exactly plain_size bytes out.
  const int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return result == Z_STREAM_END && z.total_out == s.plain_size;
}

}  // namespace

int main() {
  std::printf("building inputs...\n");
  const std::vector<uint8_t> disc = tl::test::build_disc_bytes(tl::test::standard_disc());
  const std::vector<uint8_t> text = tl::bench::prose_bytes(8 << 20);
  std::vector<uint8_t> compressed = tl::test::zlib_deflate(text, 9, DeflateWrapper::Raw);
  // At most 4 MiB of level-9 output is kept, and make_input compresses those bytes again, which
  // tests decoding of data that barely shrinks.
  compressed.resize(std::min<size_t>(compressed.size(), 4 << 20));
  const std::vector<Input> inputs = {
      make_input("disc image", disc, disc.size()),
      make_input("disc image, 32 KiB blocks", disc, 32768),
      make_input("text", text, text.size()),
      make_input("text, 32 KiB blocks", text, 32768),
      make_input("code-like binary", tl::bench::code_bytes(8 << 20), 8 << 20),
      make_input("already compressed", compressed, compressed.size()),
  };

  libdeflate_decompressor* ld = libdeflate_alloc_decompressor();
  std::printf("%-28s %-5s %9s %9s %9s %8s %10s\n", "input", "wrap", "ours MB/s", "zlib", "libdefl", "vs zlib",
              "vs libdefl");
  // Starting at 1e9 lets the first ratio replace these; afterwards they hold the lowest ratio over
  // all inputs and wrappers.
  double worst_zlib = 1e9, worst_ld = 1e9;
  for (const Input& input : inputs) {
    for (bool raw : {true, false}) {
      const std::vector<Stream>& streams = raw ? input.raw : input.zlib;
      // Thread CPU time, best of seven rounds of at least 0.1 s each.
      const std::vector<double> speed = tl::bench::best_throughput_mb_s(
          streams, input.plain_total,
          {[&](const Stream& s, uint8_t* out) {
             // The three decoders are listed in the order ours, zlib, libdeflate, which
             // speed[0..2] below rely on; the flag passed is true for the zlib-wrapped streams.
             return gc::decomp::deflate_decode(s.packed.data(), s.packed.size(), out, s.plain_size, !raw, nullptr);
           },
           [&](const Stream& s, uint8_t* out) { return zlib_inflate(s, out, raw); },
           [&](const Stream& s, uint8_t* out) {
             size_t actual = 0;
             const libdeflate_result r =
                 raw ? libdeflate_deflate_decompress(ld, s.packed.data(), s.packed.size(), out, s.plain_size, &actual)
                     : libdeflate_zlib_decompress(ld, s.packed.data(), s.packed.size(), out, s.plain_size, &actual);
             // libdeflate counts only as a success if it fills exactly the plain size, the same
             // check zlib_inflate makes.
             return r == LIBDEFLATE_SUCCESS && actual == s.plain_size;
           }},
          0.1);
      const double ours = speed[0], zlib = speed[1], libdefl = speed[2];
      worst_zlib = std::min(worst_zlib, ours / zlib);
      worst_ld = std::min(worst_ld, ours / libdefl);
      std::printf("%-28s %-5s %9.0f %9.0f %9.0f %7.2fx %9.2fx\n", input.name.c_str(), raw ? "raw" : "zlib", ours,
                  zlib, libdefl, ours / zlib, ours / libdefl);
    }
  }
  // The decompressor is shared by every input and wrapper and freed only after all measurements.
  libdeflate_free_decompressor(ld);
  std::printf("worst ratio: %.2fx zlib (target >= 1.0), %.2fx libdeflate (target >= 0.8)\n", worst_zlib, worst_ld);
  return 0;
}
