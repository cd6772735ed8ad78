// LZMA and LZMA2 decode throughput against liblzma's raw decoder on the same
// streams: a generated disc image, text and code-like binary, each compressed
// in 2 MiB pieces as WIA stores its groups.
#include <lzma.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "disc/decomp/decomp.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/lzma_ref.h"

namespace {

constexpr size_t kPiece = 2u << 20;

struct Stream {
  std::vector<uint8_t> packed;
  size_t plain_size;
};

struct Input {
  std::string name;
  std::vector<Stream> lzma, lzma2;
  uint8_t properties[5] = {};
  uint8_t dictionary_byte = 0;
  size_t plain_total = 0;
};

std::vector<uint8_t> text_bytes(size_t size) {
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
    const size_t index = ((r >> 8) % 400) * ((r >> 20) % 400) / 400;  // Zipf-like
    out.insert(out.end(), words[index].begin(), words[index].end());
    const uint32_t p = (r >> 4) % 16;
    out.push_back(p == 0 ? '.' : p == 1 ? ',' : p == 2 ? '\n' : ' ');
  }
  out.resize(size);
  return out;
}

std::vector<uint8_t> code_bytes(size_t size) {
  std::vector<uint8_t> out(size);
  uint32_t state = 5;
  for (size_t i = 0; i + 4 <= size; i += 4) {
    state = state * 1664525u + 1013904223u;
    const uint32_t op = (state >> 28) % 12;
    const uint32_t word =
        (op << 26) | (((state >> 20) % 8) << 21) | (((state >> 16) % 8) << 16) | ((state >> 4) % 64) * 4;
    for (int b = 0; b < 4; ++b) out[i + b] = static_cast<uint8_t>(word >> (24 - 8 * b));
  }
  return out;
}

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

using Decode = std::function<bool(const Stream&, uint8_t*)>;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Thread CPU time, so other load on the machine matters less; the two
// decoders take turns and each keeps its best of seven rounds.
std::pair<double, double> throughput_mb_s(const std::vector<Stream>& streams, size_t plain_total, const Decode& ours,
                                          const Decode& ref) {
  std::vector<uint8_t> out(kPiece);
  double best[2] = {0, 0};
  for (int round = 0; round < 7; ++round) {
    for (int which = 0; which < 2; ++which) {
      const Decode& decode = which == 0 ? ours : ref;
      const double start = cpu_seconds();
      size_t bytes = 0;
      double seconds = 0;
      do {
        for (const Stream& s : streams) {
          if (!decode(s, out.data())) {
            std::fprintf(stderr, "decode failed\n");
            std::exit(1);
          }
        }
        bytes += plain_total;
        seconds = cpu_seconds() - start;
      } while (seconds < 0.15);
      best[which] = std::max(best[which], static_cast<double>(bytes) / seconds / 1e6);
    }
  }
  return {best[0], best[1]};
}

bool liblzma_decode(lzma_vli id, const uint8_t* properties, size_t properties_size, const Stream& s, uint8_t* out) {
  lzma_filter filters[2] = {{id, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, properties, properties_size) != LZMA_OK) return false;
  size_t in_pos = 0, out_pos = 0;
  const lzma_ret r =
      lzma_raw_buffer_decode(filters, nullptr, s.packed.data(), &in_pos, s.packed.size(), out, &out_pos, s.plain_size);
  free(filters[0].options);
  return (r == LZMA_OK || r == LZMA_STREAM_END) && out_pos == s.plain_size;
}

}  // namespace

int main() {
  std::printf("building inputs...\n");
  std::vector<uint8_t> disc = tl::test::build_disc_bytes(tl::test::standard_disc());
  disc.resize(std::min<size_t>(disc.size(), 8u << 20));
  const std::vector<Input> inputs = {
      make_input("disc image", disc),
      make_input("text", text_bytes(6u << 20)),
      make_input("code-like binary", code_bytes(6u << 20)),
  };

  std::printf("%-20s %-6s %10s %10s %8s\n", "input", "format", "ours MB/s", "liblzma", "ratio");
  double worst[2] = {1e9, 1e9};
  for (const Input& input : inputs) {
    for (int lzma2 = 0; lzma2 < 2; ++lzma2) {
      const std::vector<Stream>& streams = lzma2 ? input.lzma2 : input.lzma;
      const auto [ours, ref] = throughput_mb_s(
          streams, input.plain_total,
          [&](const Stream& s, uint8_t* out) {
            return lzma2 ? gc::decomp::lzma2_decode(input.dictionary_byte, s.packed.data(), s.packed.size(), out,
                                                    s.plain_size, nullptr)
                         : gc::decomp::lzma_decode(input.properties, s.packed.data(), s.packed.size(), out,
                                                   s.plain_size, nullptr);
          },
          [&](const Stream& s, uint8_t* out) {
            return lzma2 ? liblzma_decode(LZMA_FILTER_LZMA2, &input.dictionary_byte, 1, s, out)
                         : liblzma_decode(LZMA_FILTER_LZMA1, input.properties, 5, s, out);
          });
      worst[lzma2] = std::min(worst[lzma2], ours / ref);
      std::printf("%-20s %-6s %10.1f %10.1f %7.2fx\n", input.name.c_str(), lzma2 ? "lzma2" : "lzma", ours, ref,
                  ours / ref);
    }
  }
  std::printf("worst ratio: lzma %.2fx, lzma2 %.2fx liblzma (target >= 0.9)\n", worst[0], worst[1]);
  return 0;
}
