// Deflate decode throughput against zlib and libdeflate on the same streams:
// a generated disc image (whole, and in 32 KiB blocks as GCZ stores it),
// text, code-like binary data and already-compressed bytes; raw and zlib-wrapped.
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "disc/decomp/decomp.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/deflate_ref.h"

namespace {

using tl::test::DeflateWrapper;

struct Stream {
  std::vector<uint8_t> packed;
  size_t plain_size;
};

struct Input {
  std::string name;
  std::vector<Stream> raw;
  std::vector<Stream> zlib;
  size_t plain_total = 0;
};

std::vector<uint8_t> text_bytes(size_t size) {
  // A vocabulary of a few hundred made-up words with punctuation, so matches
  // are of mixed length and distance, roughly like prose or scripts.
  std::vector<std::string> words;
  uint32_t state = 99;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  for (int i = 0; i < 400; ++i) {
    std::string w;
    const int len = 2 + static_cast<int>((next() >> 24) % 9);
    for (int k = 0; k < len; ++k) w += static_cast<char>('a' + (next() >> 24) % 26);
    words.push_back(w);
  }
  std::vector<uint8_t> out;
  while (out.size() < size) {
    const uint32_t r = next();
    // Zipf-like: low indices much more frequent.
    const size_t index = ((r >> 8) % 400) * ((r >> 20) % 400) / 400;
    out.insert(out.end(), words[index].begin(), words[index].end());
    const uint32_t p = (r >> 4) % 16;
    out.push_back(p == 0 ? '.' : p == 1 ? ',' : p == 2 ? '\n' : ' ');
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> code_bytes(size_t size) {
  // Big-endian instruction-like words from a small set of opcodes/registers.
  std::vector<uint8_t> out(size);
  uint32_t state = 5;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    state = state * 1664525u + 1013904223u;
    const uint32_t op = (state >> 28) % 12;
    const uint32_t word = (op << 26) | (((state >> 20) % 8) << 21) | (((state >> 16) % 8) << 16) |
                          ((state >> 4) % 64) * 4;
    out[i] = static_cast<uint8_t>(word >> 24);
    out[i + 1] = static_cast<uint8_t>(word >> 16);
    out[i + 2] = static_cast<uint8_t>(word >> 8);
    out[i + 3] = static_cast<uint8_t>(word);
  }
  return out;
}

Input make_input(const std::string& name, const std::vector<uint8_t>& plain, size_t block_size) {
  Input input{name, {}, {}, plain.size()};
  for (size_t at = 0; at < plain.size(); at += block_size) {
    const size_t n = std::min(block_size, plain.size() - at);
    input.raw.push_back({tl::test::zlib_deflate(plain.data() + at, n, 6, DeflateWrapper::Raw), n});
    input.zlib.push_back({tl::test::zlib_deflate(plain.data() + at, n, 6, DeflateWrapper::Zlib), n});
  }
  return input;
}

// CPU time of this thread: other processes sharing the machine do not count.
double cpu_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

using Decoder = std::function<bool(const Stream&, uint8_t*)>;

// Throughput in MB/s of each decoder: best of seven rounds of CPU time, the decoders taking
// turns within a round so that load from other processes hits all alike.
std::vector<double> throughput_mb_s(const std::vector<Stream>& streams, size_t plain_total,
                                    const std::vector<Decoder>& decoders) {
  size_t largest = 0;
  for (const Stream& s : streams) largest = std::max(largest, s.plain_size);
  std::vector<uint8_t> out(largest + 64);
  std::vector<double> best(decoders.size(), 0);
  for (int round = 0; round < 7; ++round) {
    for (size_t d = 0; d < decoders.size(); ++d) {
      const double start = cpu_seconds();
      size_t bytes = 0;
      double seconds = 0;
      do {
        for (const Stream& s : streams) {
          if (!decoders[d](s, out.data())) {
            std::fprintf(stderr, "decode failed\n");
            std::exit(1);
          }
        }
        bytes += plain_total;
        seconds = cpu_seconds() - start;
      } while (seconds < 0.1);
      best[d] = std::max(best[d], bytes / seconds / 1e6);
    }
  }
  return best;
}

bool zlib_inflate(const Stream& s, uint8_t* out, bool raw) {
  if (!raw) {
    uLongf out_len = static_cast<uLongf>(s.plain_size);
    return uncompress(out, &out_len, s.packed.data(), static_cast<uLong>(s.packed.size())) == Z_OK &&
           out_len == s.plain_size;
  }
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(s.packed.data());
  z.avail_in = static_cast<uInt>(s.packed.size());
  z.next_out = out;
  z.avail_out = static_cast<uInt>(s.plain_size);
  const int result = inflate(&z, Z_FINISH);
  inflateEnd(&z);
  return result == Z_STREAM_END && z.total_out == s.plain_size;
}

}  // namespace

int main() {
  std::printf("building inputs...\n");
  const std::vector<uint8_t> disc = tl::test::build_disc_bytes(tl::test::standard_disc());
  std::vector<uint8_t> compressed = tl::test::zlib_deflate(text_bytes(8 << 20), 9, DeflateWrapper::Raw);
  compressed.resize(std::min<size_t>(compressed.size(), 4 << 20));
  const std::vector<Input> inputs = {
      make_input("disc image", disc, disc.size()),
      make_input("disc image, 32 KiB blocks", disc, 32768),
      make_input("text", text_bytes(8 << 20), 8 << 20),
      make_input("text, 32 KiB blocks", text_bytes(8 << 20), 32768),
      make_input("code-like binary", code_bytes(8 << 20), 8 << 20),
      make_input("already compressed", compressed, compressed.size()),
  };

  libdeflate_decompressor* ld = libdeflate_alloc_decompressor();
  std::printf("%-28s %-5s %9s %9s %9s %8s %10s\n", "input", "wrap", "ours MB/s", "zlib", "libdefl", "vs zlib",
              "vs libdefl");
  double worst_zlib = 1e9, worst_ld = 1e9;
  for (const Input& input : inputs) {
    for (bool raw : {true, false}) {
      const std::vector<Stream>& streams = raw ? input.raw : input.zlib;
      const std::vector<double> speed = throughput_mb_s(
          streams, input.plain_total,
          {[&](const Stream& s, uint8_t* out) {
             return gc::decomp::deflate_decode(s.packed.data(), s.packed.size(), out, s.plain_size, !raw, nullptr);
           },
           [&](const Stream& s, uint8_t* out) { return zlib_inflate(s, out, raw); },
           [&](const Stream& s, uint8_t* out) {
             size_t actual = 0;
             const libdeflate_result r =
                 raw ? libdeflate_deflate_decompress(ld, s.packed.data(), s.packed.size(), out, s.plain_size, &actual)
                     : libdeflate_zlib_decompress(ld, s.packed.data(), s.packed.size(), out, s.plain_size, &actual);
             return r == LIBDEFLATE_SUCCESS && actual == s.plain_size;
           }});
      const double ours = speed[0], zlib = speed[1], libdefl = speed[2];
      worst_zlib = std::min(worst_zlib, ours / zlib);
      worst_ld = std::min(worst_ld, ours / libdefl);
      std::printf("%-28s %-5s %9.0f %9.0f %9.0f %7.2fx %9.2fx\n", input.name.c_str(), raw ? "raw" : "zlib", ours,
                  zlib, libdefl, ours / zlib, ours / libdefl);
    }
  }
  libdeflate_free_decompressor(ld);
  std::printf("worst ratio: %.2fx zlib (target >= 1.0), %.2fx libdeflate (target >= 0.8)\n", worst_zlib, worst_ld);
  return 0;
}
