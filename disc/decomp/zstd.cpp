// Zstandard decoder (RFC 8878): frames one after another, skippable frames
// skipped, raw, RLE and compressed blocks straight into the caller's buffer.
// The content checksum is not verified.
#include <algorithm>
#include <cstring>
#include <memory>

#include "disc/bytes.h"
#include "disc/decomp/decomp.h"
#include "disc/decomp/error.h"
#include "disc/decomp/zstd_huffman.h"
#include "disc/decomp/zstd_internal.h"
#include "disc/decomp/zstd_literals.h"
#include "disc/decomp/zstd_sequences.h"

namespace gc::decomp {

// Throws instead of returning, so any helper can abandon the whole decode from deep inside a frame
// or block; zstd_decode hands the run to run_decoder, which reports through its bool result and
// `error`.
void zstd::corrupt() { throw Error("zstd: corrupt data"); }

namespace {

using namespace zstd;

constexpr uint32_t kFrameMagic = 0xFD2FB528;
// Any magic whose top 28 bits match is a skippable frame, so 0x184D2A50 through 0x184D2A5F are all
// skipped.
constexpr uint32_t kSkippableMagic = 0x184D2A50;  // low 4 bits free

// What compressed blocks need, allocated at the first one.
struct BlockScratch {
  // Kept across the blocks of a frame, since a later block may reuse the previous table;
  // decode_frame clears `valid` at each new frame.
  HuffmanTable huffman;
  SequenceState sequences;
  // Not zeroed: bytes past the decoded literals are only ever copied into
  // output that later sequences overwrite.
  std::unique_ptr<uint8_t[]> literals;
  // Fixed at the first compressed block as the smaller of kMaxBlockSize and the whole dst size,
  // and never grown.
  size_t literal_capacity = 0;
};

// Walks the input with in_ and the output with out_: run() loops over frames, decode_frame() over
// blocks, and decode_compressed_block() passes each compressed block to the literal and sequence
// decoders, which write straight into dst.
class ZstdDecoder {
 public:
  ZstdDecoder(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len)
      : in_(src), in_end_(src + src_len), dst_(dst), out_(dst), out_end_(dst + dst_len) {}

  void run() {
    // Stops once dst is full, so input left after that is ignored; input ending before dst is full
    // is caught below.
    while (in_ < in_end_ && out_ < out_end_) {
      if (in_left() < 4) corrupt();
      const uint32_t magic = load_le32(in_);
      if ((magic & 0xFFFFFFF0u) == kSkippableMagic) {
        if (in_left() < 8) corrupt();
        const size_t length = load_le32(in_ + 4);
        // Compared against in_left() - 8 rather than computing 8 + length, which keeps a huge
        // length from wrapping; in_left() is at least 8 here.
        if (length > in_left() - 8) corrupt();
        in_ += 8 + length;
        continue;
      }
      if (magic != kFrameMagic) throw Error("zstd: bad frame magic");
      in_ += 4;
      decode_frame();
    }
    // dst_len is the exact expected size: the output must be filled completely.
    if (out_ != out_end_) throw Error("zstd: stream shorter than expected");
  }

 private:
  size_t in_left() const { return static_cast<size_t>(in_end_ - in_); }
  size_t out_left() const { return static_cast<size_t>(out_end_ - out_); }

  // The single bounds check for reading input; any request past in_end_ is corrupt data.
  const uint8_t* take(size_t n) {
    if (n > in_left()) corrupt();
    const uint8_t* p = in_;
    in_ += n;
    return p;
  }

  void decode_frame() {
    const uint8_t descriptor = *take(1);
    // Descriptor bits: 7-6 size field flag, 5 single segment, 3 reserved, 2 checksum, 1-0
    // dictionary id size; bit 4 is not looked at.
    const unsigned size_flag = descriptor >> 6;
    const bool single_segment = descriptor & 0x20;
    const bool has_checksum = descriptor & 0x04;
    const unsigned dictionary_flag = descriptor & 3;
    if (descriptor & 0x08) corrupt();  // reserved bit

    uint64_t window_size = 0;
    if (!single_segment) {
      const uint8_t w = *take(1);
      // Exponent in the high 5 bits, eighths in the low 3: w = 0x0B gives base 1 << 11 = 2048 plus
      // 256 * 3, a window of 2816.
      const uint64_t base = uint64_t{1} << (10 + (w >> 3));
      window_size = base + (base >> 3) * (w & 7);
    }
    static constexpr unsigned kDictionaryBytes[4] = {0, 1, 2, 4};
    const uint8_t* id = take(kDictionaryBytes[dictionary_flag]);
    uint32_t dictionary = 0;
    for (unsigned i = 0; i < kDictionaryBytes[dictionary_flag]; ++i) dictionary |= uint32_t{id[i]} << (8 * i);
    // A dictionary id of zero means none, so only zero or an absent id is accepted.
    if (dictionary != 0) throw Error("zstd: dictionaries not supported");

    static constexpr unsigned kSizeBytes[4] = {0, 2, 4, 8};
    // Flag 0 means a 1-byte size with single segment and no size field at all without it.
    const unsigned size_bytes = size_flag == 0 && single_segment ? 1 : kSizeBytes[size_flag];
    const bool has_size = size_bytes != 0;
    uint64_t content_size = 0;
    const uint8_t* size_field = take(size_bytes);
    for (unsigned i = 0; i < size_bytes; ++i) content_size |= uint64_t{size_field[i]} << (8 * i);
    // The 2-byte form is offset by 256: bytes 0x10 0x00 give 16 + 256 = 272.
    if (size_bytes == 2) content_size += 256;
    // With single segment the window is the content size, so block_max becomes min(content_size,
    // kMaxBlockSize).
    if (single_segment) window_size = content_size;
    if (has_size && content_size > out_left()) corrupt();

    // Caps every block header's size field and is also the literal limit handed to
    // decode_literals.
    const size_t block_max = static_cast<size_t>(std::min<uint64_t>(window_size, kMaxBlockSize));
    uint8_t* const frame_start = out_;
    // Huffman and sequence state never carry from one frame into the next.
    if (scratch_) {
      scratch_->huffman.valid = false;
      scratch_->sequences.reset();
    }
    bool last;
    do {
      const uint8_t* h = take(3);
      // Little-endian 3-byte header: bit 0 last block, bits 1-2 type, bits 3 and up size; 0x000021
      // is a last raw block of 4 bytes.
      const uint32_t header = h[0] | (uint32_t{h[1]} << 8) | (uint32_t{h[2]} << 16);
      last = header & 1;
      const size_t block_size = header >> 3;
      // For raw and compressed blocks this is the input size; for RLE it is the number of output
      // bytes.
      if (block_size > block_max) corrupt();
      switch ((header >> 1) & 3) {
        case 0: {  // raw
          const uint8_t* data = take(block_size);
          if (block_size > out_left()) corrupt();
          std::memcpy(out_, data, block_size);
          out_ += block_size;
          break;
        }
        case 1: {  // RLE: one byte, repeated block_size times
          const uint8_t value = *take(1);
          if (block_size > out_left()) corrupt();
          std::memset(out_, value, block_size);
          out_ += block_size;
          break;
        }
        case 2:
          // frame_start tells the sequence decoder where this frame's output begins in dst.
          decode_compressed_block(take(block_size), block_size, block_max, frame_start);
          break;
        default:
          corrupt();
      }
    } while (!last);
    // The checksum is only stepped over, never compared.
    if (has_checksum) take(4);
    // A declared content size must match the bytes this frame produced exactly.
    if (has_size && static_cast<uint64_t>(out_ - frame_start) != content_size) corrupt();
  }

  void decode_compressed_block(const uint8_t* src, size_t size, size_t block_max, uint8_t* frame_start) {
    // Created at the first compressed block, so streams of only raw and RLE blocks allocate
    // nothing.
    if (!scratch_) {
      scratch_.reset(new BlockScratch);
      scratch_->sequences.reset();
      // Literals never outnumber the output bytes still to come.
      scratch_->literal_capacity = std::min(kMaxBlockSize, static_cast<size_t>(out_end_ - dst_));
      // kWildSlack bytes beyond the capacity leave room for the wide copies described at the
      // literals field.
      scratch_->literals.reset(new uint8_t[scratch_->literal_capacity + kWildSlack]);
    }
    const LiteralBuffer buffer{scratch_->literals.get(), scratch_->literal_capacity};
    Literals literals;
    // Returns how many block bytes the literals section took; the sequences section is the
    // remainder of the block.
    const size_t used = decode_literals(src, size, in_end_, block_max, scratch_->huffman, buffer, literals);
    Output output{out_, out_end_, frame_start};
    decode_sequences(src + used, size - used, scratch_->sequences, literals, output);
    // out_ moves only after the whole block's sequences have been written.
    out_ = output.pos;
  }

  const uint8_t* in_;
  const uint8_t* const in_end_;
  uint8_t* const dst_;
  uint8_t* out_;
  uint8_t* const out_end_;
  std::unique_ptr<BlockScratch> scratch_;
};

}  // namespace

// A fresh decoder per call, so no tables or scratch survive between calls.
bool zstd_decode(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len, std::string* error) {
  return run_decoder(error, [&] { ZstdDecoder(src, src_len, dst, dst_len).run(); });
}

}  // namespace gc::decomp
