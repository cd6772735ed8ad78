// LZMA2: a sequence of chunks, each either stored bytes or an LZMA chunk with
// its own range coder, optionally resetting state, properties or dictionary.
#include "disc/decomp/decomp.h"
#include "disc/decomp/lzma_core.h"

namespace gc::decomp {
namespace {

constexpr const char* kCorrupt = "lzma2: corrupt data";

// lc + lp may not exceed 4 in LZMA2, which bounds the model size.
constexpr unsigned kMaxLcPlusLp = 4;

void decode_chunks(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len) {
  lzma::Decoder decoder(kMaxLcPlusLp);
  const uint8_t* in = src;
  const uint8_t* const end = src + src_len;
  size_t pos = 0;
  size_t dict_start = 0;
  bool have_dictionary = false;
  bool have_properties = false;

  for (;;) {
    if (in == end) throw Error(kCorrupt);
    const unsigned control = *in++;
    if (control == 0) break;
    if (control >= 3 && control < 0x80) throw Error(kCorrupt);

    const bool dictionary_reset = control == 1 || control >= 0xE0;
    if (dictionary_reset) {
      dict_start = pos;
      have_dictionary = true;
    } else if (!have_dictionary) {
      throw Error(kCorrupt);
    }

    if (control < 0x80) {
      // Stored chunk: 16-bit size - 1, then the bytes.
      if (end - in < 2) throw Error(kCorrupt);
      const size_t size = size_t{load_be16(in)} + 1;
      in += 2;
      if (size > static_cast<size_t>(end - in) || size > dst_len - pos) throw Error(kCorrupt);
      std::memcpy(dst + pos, in, size);
      in += size;
      pos += size;
      continue;
    }

    // LZMA chunk: 21-bit unpacked size - 1, 16-bit packed size - 1, and a
    // properties byte when bits 5-6 ask for new properties.
    const unsigned reset = (control >> 5) & 3;
    const size_t header = reset >= 2 ? 5 : 4;
    if (static_cast<size_t>(end - in) < header) throw Error(kCorrupt);
    const size_t unpacked = ((size_t{control & 0x1Fu} << 16) | load_be16(in)) + 1;
    const size_t packed = size_t{load_be16(in + 2)} + 1;
    if (reset >= 2) {
      const unsigned byte = in[4];
      if (byte > 224) throw Error(kCorrupt);
      const lzma::Properties props = lzma::Properties::from_byte(byte);
      if (props.lc + props.lp > kMaxLcPlusLp) throw Error(kCorrupt);
      decoder.set_properties(props);
      have_properties = true;
    } else if (!have_properties) {
      throw Error(kCorrupt);
    }
    in += header;
    if (packed > static_cast<size_t>(end - in) || unpacked > dst_len - pos) throw Error(kCorrupt);
    if (reset >= 1) decoder.reset_state();

    const lzma::Stop stop = decoder.decode(in, in + packed, dst, dict_start, &pos, pos + unpacked, false, kCorrupt);
    if (stop == lzma::Stop::EndMarker) throw Error(kCorrupt);
    in += packed;
    if (pos == dst_len) return;
  }
  if (pos != dst_len) throw Error("lzma2: stream shorter than expected");
}

}  // namespace

bool lzma2_decode(uint8_t dictionary_byte, const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len,
                  std::string* error) {
  return run_decoder(error, [&] {
    if (dictionary_byte > 40) throw Error("lzma2: bad dictionary size");
    decode_chunks(src, src_len, dst, dst_len);
  });
}

}  // namespace gc::decomp
