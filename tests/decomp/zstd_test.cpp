// Hand-made Zstandard frames: every error of the decoder, frame and block
// kinds, hand-built compressed blocks (RLE literals with RLE tables, Huffman
// and treeless literals) and their mutations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disc/decomp/decomp.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The Zstandard frame magic, stored little-endian, as the first four bytes of every frame that is
// not skippable.
const Bytes kMagic = {0x28, 0xB5, 0x2F, 0xFD};
// In the cases below, truncation or bad content inside a frame gives kCorrupt. kShorter means the
// frames ended cleanly but produced fewer than dst_len bytes, as in "stream shorter" (three bytes
// for a dst_len of 4) and "empty input".
const std::string kCorrupt = "zstd: corrupt data";
const std::string kShorter = "zstd: stream shorter than expected";

// Concatenates the parts in the order given, so a frame is written as header pieces, then block
// headers, then payloads.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Block header: last flag, type (0 raw, 1 RLE, 2 compressed, 3 reserved), size.
Bytes block(unsigned type, uint32_t size, bool last = true) {
  // Packs the header as a 24-bit little-endian value. For example, block(0, 5) gives h = 5<<3 |
  // 0<<1 | 1 = 41, which is the bytes 0x29 0x00 0x00. Only the low three bytes of h are kept, so
  // size must fit in 21 bits.
  const uint32_t h = (size << 3) | (type << 1) | (last ? 1 : 0);
  return {static_cast<uint8_t>(h), static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h >> 16)};
}

// Frame header of a single-segment frame with a 1-byte content size.
Bytes single(uint8_t content_size, uint8_t extra_flags = 0) {
  // Descriptor 0x20 sets only the single-segment flag. With the content-size flag at zero, this
  // means no window descriptor and a one-byte content size. The cases pass 0x04 in extra_flags to
  // add a checksum and 0x08 to set the reserved bit.
  return cat({kMagic, {static_cast<uint8_t>(0x20 | extra_flags), content_size}});
}

Bytes raw_frame(const std::string& text) {
  // The length is cast to uint8_t for the content size, so text must be shorter than 256 bytes.
  // The single raw block is marked last and carries the text verbatim.
  return cat({single(static_cast<uint8_t>(text.size())), block(0, static_cast<uint32_t>(text.size())),
              Bytes(text.begin(), text.end())});
}

Bytes compressed_frame(uint8_t content_size, const Bytes& body) {
  // content_size and the block size are set independently, so body must be a complete compressed
  // block body on its own.
  return cat({single(content_size), block(2, static_cast<uint32_t>(body.size())), body});
}

// Five RLE literals 'a', then one sequence from RLE tables: literal length
// code 5, offset code 2 with 2 extra bits 00 (offset 1), match length code 0
// (3). The 1-byte bitstream is the marker bit above the 2 offset bits.
const Bytes kSequenceBlock = {0x29, 'a', 0x01, 0x54, 0x05, 0x02, 0x00, 0x04};

// Huffman literals of one stream: symbols 0 and 1 with one bit each (a
// direct weight 1 for symbol 0, the last weight implied), eight symbols.
const Bytes kHuffmanBlock = {0x82, 0x00, 0x01, 0x80, 0x10, 0x55, 0x01, 0x00};
// The same tree reused ("treeless"), other bits.
const Bytes kTreelessBlock = {0x83, 0x80, 0x00, 0xAA, 0x01, 0x00};

// One row of the table. Rows that succeed compare exactly dst_len output bytes, and rows that fail
// compare the error text.
struct Case {
  const char* name;
  Bytes input;
  size_t dst_len;
  std::string expected;  // decoded bytes, or the error message when `fails`
  bool fails;
};

// Lets binary outputs such as huffman_out be compared as std::string against the decoded buffer.
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(Zstd, HandMadeFrames) {
  // A skippable frame: a magic, a little-endian length of 2, and two payload bytes the decoder
  // must step over without producing output.
  const Bytes skippable = {0x50, 0x2A, 0x4D, 0x18, 2, 0, 0, 0, 0xEE, 0xEE};
  // Each of these eight bytes is symbol 0 or 1, matching the one-bit codes of the two hand-built
  // Huffman blocks.
  const Bytes huffman_out = {0, 1, 0, 1, 0, 1, 0, 1};
  const Bytes treeless_out = {1, 0, 1, 0, 1, 0, 1, 0};
  // The rows fall into three groups: frames that decode, frame-level refusals, and refusals from
  // inside a compressed block.
  const std::vector<Case> cases = {
      {"raw block", raw_frame("hello"), 5, "hello", false},
      {"rle block", cat({single(6), block(1, 6), {'z'}}), 6, "zzzzzz", false},
      {"skippable then frame", cat({skippable, raw_frame("abc")}), 3, "abc", false},
      {"two frames", cat({raw_frame("ab"), raw_frame("cde")}), 5, "abcde", false},
      {"output full: rest ignored", cat({raw_frame("ab"), {1, 2, 3}}), 2, "ab", false},
      {"empty input, no output", {}, 0, "", false},
      {"empty block then raw", cat({single(2), block(0, 0, false), block(0, 2), {'h', 'i'}}), 2, "hi", false},
      {"window descriptor, no size", cat({kMagic, {0x00, 0x00}, block(0, 3), {'x', 'y', 'z'}}), 3, "xyz", false},
      {"dictionary id 0 is none", cat({kMagic, {0x21, 0x00, 0x02}, block(0, 2), {'o', 'k'}}), 2, "ok", false},
      {"checksum skipped", cat({single(2, 0x04), block(0, 2), {'o', 'k'}, {9, 9, 9, 9}}), 2, "ok", false},
      {"two-byte content size", cat({kMagic, {0x60, 0x00, 0x00}, block(1, 256), {'q'}}), 256,
       std::string(256, 'q'), false},
      {"sequence block", compressed_frame(8, kSequenceBlock), 8, "aaaaaaaa", false},
      {"no sequences", compressed_frame(5, {0x29, 'a', 0x00}), 5, "aaaaa", false},
      {"huffman literals", compressed_frame(8, kHuffmanBlock), 8, text(huffman_out), false},
      {"treeless after huffman",
       cat({single(16), block(2, 8, false), kHuffmanBlock, block(2, 6), kTreelessBlock}), 16,
       text(huffman_out) + text(treeless_out), false},

      {"bad magic", {0x28, 0xB5, 0x2F, 0xFE, 0x20, 0x00, 0x01, 0x00, 0x00}, 1, "zstd: bad frame magic", true},
      {"bad magic after a frame", cat({raw_frame("ab"), {0, 0, 0, 0}}), 3, "zstd: bad frame magic", true},
      {"dictionary id", cat({kMagic, {0x21, 0x07, 0x02}, block(0, 2), {'n', 'o'}}), 2,
       "zstd: dictionaries not supported", true},
      {"four-byte dictionary id", cat({kMagic, {0x23, 0, 0, 0, 1, 0x01}, block(0, 1), {'n'}}), 1,
       "zstd: dictionaries not supported", true},
      {"reserved header bit", cat({single(2, 0x08), block(0, 2), {'n', 'o'}}), 2, kCorrupt, true},
      {"reserved block type", cat({single(2), block(3, 2), {'n', 'o'}}), 2, kCorrupt, true},
      {"cut inside a block", cat({single(5), block(0, 5), {'h', 'e'}}), 5, kCorrupt, true},
      {"cut inside the header", cat({kMagic, {0x20}}), 1, kCorrupt, true},
      {"cut magic", {0x28, 0xB5}, 1, kCorrupt, true},
      {"missing last block", cat({single(2), block(0, 2, false), {'n', 'o'}}), 2, kCorrupt, true},
      {"missing checksum", cat({single(2, 0x04), block(0, 2), {'o', 'k'}, {9, 9}}), 2, kCorrupt, true},
      {"skippable past the end", {0x5F, 0x2A, 0x4D, 0x18, 9, 0, 0, 0, 1}, 1, kCorrupt, true},
      {"content size differs", cat({single(4), block(0, 3), {'a', 'b', 'c'}}), 4, kCorrupt, true},
      {"output overflow", cat({kMagic, {0x00, 0x00}, block(1, 9), {'x'}}), 8, kCorrupt, true},
      {"block above window", cat({kMagic, {0x00, 0x00}, block(1, 1025), {'x'}}), 1025, kCorrupt, true},
      {"stream shorter", raw_frame("abc"), 4, kShorter, true},
      {"empty input", {}, 1, kShorter, true},
      {"only a skippable frame", skippable, 1, kShorter, true},

      {"offset too far", compressed_frame(8, {0x29, 'a', 0x01, 0x54, 0x05, 0x04, 0x00, 0x10}), 8, kCorrupt, true},
      {"more literals than decoded", compressed_frame(8, {0x29, 'a', 0x01, 0x54, 0x06, 0x02, 0x00, 0x04}), 9,
       kCorrupt, true},
      {"reserved mode bits", compressed_frame(8, {0x29, 'a', 0x01, 0x55, 0x05, 0x02, 0x00, 0x04}), 8, kCorrupt, true},
      {"repeat table without one", compressed_frame(8, {0x29, 'a', 0x01, 0xD4, 0x02, 0x00, 0x04}), 8, kCorrupt,
       true},
      {"bits left over", compressed_frame(8, {0x29, 'a', 0x01, 0x54, 0x05, 0x02, 0x00, 0x00, 0x04}), 8, kCorrupt,
       true},
      {"bits missing", compressed_frame(8, {0x29, 'a', 0x01, 0x54, 0x05, 0x02, 0x00, 0x01}), 8, kCorrupt, true},
      {"zero bitstream byte", compressed_frame(8, {0x29, 'a', 0x01, 0x54, 0x05, 0x02, 0x00, 0x00}), 8, kCorrupt,
       true},
      {"rle symbol too large", compressed_frame(8, {0x29, 'a', 0x01, 0x54, 0x24, 0x02, 0x00, 0x04}), 8, kCorrupt,
       true},
      {"repeat offset zero", compressed_frame(3, {0x00, 0x01, 0x54, 0x00, 0x01, 0x00, 0x03}), 3, kCorrupt, true},
      {"no sequences, bytes after", compressed_frame(5, {0x29, 'a', 0x00, 0x54}), 5, kCorrupt, true},
      {"empty compressed block", compressed_frame(0, {}), 1, kCorrupt, true},
      {"literals past the block", compressed_frame(9, {0x48, 'a', 'b'}), 9, kCorrupt, true},
      {"treeless without a tree", compressed_frame(8, {0x83, 0x80, 0x00, 0xAA, 0x01, 0x00}), 8, kCorrupt, true},
      {"huffman weights do not sum", compressed_frame(8, {0x82, 0x00, 0x01, 0x81, 0x13, 0x55, 0x01, 0x00}), 8,
       kCorrupt, true},
      {"huffman stream overread", compressed_frame(9, {0x92, 0x00, 0x01, 0x80, 0x10, 0x55, 0x01, 0x00}), 9,
       kCorrupt, true},
      {"fse weights log too large", compressed_frame(8, {0x82, 0x00, 0x01, 0x02, 0x0F, 0x01, 0x55, 0x01}), 8,
       kCorrupt, true},
  };
  for (const Case& c : cases) {
    // The 16 bytes of 0xA5 beyond dst_len act as a guard that the check at the end of the loop
    // inspects.
    std::vector<uint8_t> out(c.dst_len + 16, 0xA5);
    // The preset text means a failure that never writes its message shows up as a mismatch instead
    // of an empty string.
    std::string error = "unchanged";
    const bool ok = gc::decomp::zstd_decode(c.input.data(), c.input.size(), out.data(), c.dst_len, &error);
    if (c.fails) {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_EQ(error, c.expected) << c.name;
      // Decoding again with a null error pointer must still fail, so every failing path has to
      // cope with having nowhere to write its message.
      EXPECT_FALSE(gc::decomp::zstd_decode(c.input.data(), c.input.size(), out.data(), c.dst_len, nullptr))
          << c.name;
    } else {
      EXPECT_TRUE(ok) << c.name << ": " << error;
      EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<ptrdiff_t>(c.dst_len)), c.expected) << c.name;
    }
    // This check runs for successes and failures alike, so even a decode that is refused must not
    // write past dst_len.
    for (size_t i = c.dst_len; i < out.size(); ++i) ASSERT_EQ(out[i], 0xA5) << c.name << " wrote past the end";
  }
}

}  // namespace
