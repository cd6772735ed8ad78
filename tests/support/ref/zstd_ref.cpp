/*
 * Wraps libzstd to compress a buffer either in one call or as a stream flushed piece by piece.
 * Also makes deterministic sample inputs from a seed: text from a fixed word list and disc-like
 * binary data built from stretches of several kinds.
 */
#include "tests/support/ref/zstd_ref.h"

#include <zstd.h>

#include <cstring>
#include <stdexcept>

namespace tl::test {

// Options go onto one context, and window_log 0 leaves the level's default. The output is sized to
// ZSTD_compressBound plus slack, and any zstd error is thrown as std::runtime_error after the
// context is freed.
std::vector<uint8_t> zstd_compress(const uint8_t* data, size_t size, const ZstdOptions& options) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, options.level);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, options.checksum ? 1 : 0);
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, options.content_size ? 1 : 0);
  if (options.window_log) ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, options.window_log);
  std::vector<uint8_t> out(ZSTD_compressBound(size) + 64);
  size_t written = 0;
  if (!options.streamed) {
    written = ZSTD_compress2(cctx, out.data(), out.size(), data, size);
  } else {
    size_t pos = 0;
    // stream_chunk 0 means one piece. For example, size 10000 with stream_chunk 4096 gives pieces
    // of 4096, 4096 and 1808 bytes, each flushed and the last ending the frame. Empty input still
    // makes one call with ZSTD_e_end.
    const size_t chunk = options.stream_chunk ? options.stream_chunk : size;
    for (;;) {
      const size_t n = size - pos < chunk ? size - pos : chunk;
      ZSTD_inBuffer in{data + pos, n, 0};
      const bool end = pos + n == size;
      ZSTD_outBuffer o{out.data() + written, out.size() - written, 0};
      size_t left;
      // Repeats until nothing is left to flush and the piece is consumed; an error leaves the loop
      // and becomes the result.
      do {
        o = {out.data() + written, out.size() - written, 0};
        left = ZSTD_compressStream2(cctx, &o, &in, end ? ZSTD_e_end : ZSTD_e_flush);
        written += o.pos;
        if (ZSTD_isError(left)) break;
      } while (left != 0 || in.pos < in.size);
      if (ZSTD_isError(left)) {
        written = left;
        break;
      }
      pos += n;
      if (end) break;
    }
  }
  ZSTD_freeCCtx(cctx);
  if (ZSTD_isError(written)) throw std::runtime_error(ZSTD_getErrorName(written));
  out.resize(written);
  return out;
}

// Appends words until size is reached and then truncates, so the last word may be cut; bits 16 and
// up of the LCG state pick one of the 20 words.
std::vector<uint8_t> zstd_text_sample(size_t size, uint32_t seed) {
  static const char* const words[] = {"gallant ", "gus ",     "far ",   "quest ", "lantern ", "tin ",  "the ",
                                      "disc\n",   "of ",      "and ",   "a ",     "blob ",    "zstd ", "frame ",
                                      "block, ",  "literal ", "offset", ". ",     "The ",     "sequence "};
  std::vector<uint8_t> out;
  out.reserve(size + 16);
  uint32_t state = seed;
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    const char* w = words[(state >> 16) % 20];
    out.insert(out.end(), w, w + std::strlen(w));
  }
  out.resize(size);
  return out;
}

// Emits stretches of 256 to 4351 items of one kind chosen by a xorshift generator; a code item
// adds 4 bytes and a counter item 2.
std::vector<uint8_t> zstd_binary_sample(size_t size, uint32_t seed) {
  std::vector<uint8_t> out;
  out.reserve(size + 8192);
  uint32_t state = seed;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  static const uint32_t vocabulary[] = {0x7C0802A6, 0x9421FFF0, 0x93E1000C, 0x7C7F1B78, 0x38600000, 0x4E800020,
                                        0x80010014, 0x83E1000C, 0x38210010, 0x7C0803A6, 0x48000001, 0x2C030000};
  while (out.size() < size) {
    const uint32_t kind = next() % 6;
    const size_t length = 256 + next() % 4096;
    for (size_t i = 0; i < length; ++i) {
      switch (kind) {
        case 0: {  // code
          uint32_t w = vocabulary[next() % 12];
          if (next() % 4 == 0) w += next() & 0xFFFF;
          const uint8_t b[4] = {uint8_t(w >> 24), uint8_t(w >> 16), uint8_t(w >> 8), uint8_t(w)};
          out.insert(out.end(), b, b + 4);
          i += 3;
          break;
        }
        case 1:
          out.push_back(0);
          break;
        case 2:
          out.push_back(static_cast<uint8_t>(next()));
          break;
        case 3: {  // counters
          const uint32_t v = static_cast<uint32_t>(out.size() / 16);
          out.push_back(uint8_t(v >> 8));
          out.push_back(uint8_t(v));
          ++i;
          break;
        }
        case 4:
          out.push_back(static_cast<uint8_t>(0x40 + (i % 7)));
          break;
        default:  // an earlier stretch again
          // Once more than 70000 bytes exist, copies from 1 to 65536 bytes back, otherwise writes
          // 0xFF.
          if (out.size() > 70000) {
            const size_t from = out.size() - 1 - next() % 65536;
            for (size_t j = 0; j < length && i < length; ++j, ++i) out.push_back(out[from + j]);
          } else {
            out.push_back(0xFF);
          }
          break;
      }
    }
  }
  // The last stretch can overrun the requested size, so the output is cut back to it.
  out.resize(size);
  return out;
}

}  // namespace tl::test
