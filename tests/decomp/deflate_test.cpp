// Deflate decoder on small hand-made streams: each error cause with its exact
// message, the zlib wrapper rules, block kinds and size checks.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "disc/decomp/decomp.h"

namespace {

// Writes a Deflate bit stream: fields LSB first, Huffman codes MSB first.
class BitWriter {
 public:
  BitWriter& bits(uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i) put((value >> i) & 1);
    return *this;
  }
  BitWriter& code(uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) put((code >> i) & 1);
    return *this;
  }
  BitWriter& align() {
    used_ = 0;
    return *this;
  }
  BitWriter& byte(uint8_t value) {
    align();
    bytes_.push_back(value);
    return *this;
  }
  // Stored block header: final flag, type 0, then LEN and NLEN.
  BitWriter& stored(bool final, uint16_t len, uint16_t nlen) {
    bits(final, 1).bits(0, 2).align();
    return byte(len & 0xFF).byte(len >> 8).byte(nlen & 0xFF).byte(nlen >> 8);
  }
  // Fixed-code literal/length symbol.
  BitWriter& fixed(unsigned symbol) {
    if (symbol < 144) return code(0x30 + symbol, 8);
    if (symbol < 256) return code(0x190 + symbol - 144, 9);
    if (symbol < 280) return code(symbol - 256, 7);
    return code(0xC0 + symbol - 280, 8);
  }
  std::vector<uint8_t> bytes() const { return bytes_; }

 private:
  void put(unsigned bit) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>(bit << used_);
    used_ = (used_ + 1) & 7;
  }
  std::vector<uint8_t> bytes_;
  unsigned used_ = 0;
};

// Canonical Huffman codes for code lengths (RFC 1951, 3.2.2).
std::vector<uint32_t> canonical_codes(const std::vector<uint8_t>& lengths) {
  unsigned count[16] = {};
  for (uint8_t l : lengths) ++count[l];
  count[0] = 0;
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (unsigned len = 1; len < 16; ++len) next[len] = code = (code + count[len - 1]) << 1;
  std::vector<uint32_t> codes(lengths.size());
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
  return codes;
}

struct CodeLengthItem {
  unsigned symbol;  // 0-18
  unsigned extra;   // repeat bits of 16, 17, 18
};

// Dynamic block header: counts, all 19 code length code lengths, then the
// code length symbols.
void dynamic_header(BitWriter& w, unsigned litlen_count, unsigned dist_count, const std::vector<uint8_t>& precode,
                    const std::vector<CodeLengthItem>& items) {
  static const unsigned order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  w.bits(1, 1).bits(2, 2).bits(litlen_count - 257, 5).bits(dist_count - 1, 5).bits(15, 4);
  for (unsigned s : order) w.bits(precode[s], 3);
  const std::vector<uint32_t> codes = canonical_codes(precode);
  for (const CodeLengthItem& item : items) {
    w.code(codes[item.symbol], precode[item.symbol]);
    if (item.symbol == 16) w.bits(item.extra, 2);
    if (item.symbol == 17) w.bits(item.extra, 3);
    if (item.symbol == 18) w.bits(item.extra, 7);
  }
}

// Precode with symbols 0, 1, 17 and 18 at two bits each.
std::vector<uint8_t> small_precode() {
  std::vector<uint8_t> precode(19, 0);
  precode[0] = precode[1] = precode[17] = precode[18] = 2;
  return precode;
}

struct Result {
  bool ok;
  std::string error;
  std::vector<uint8_t> out;
};

Result decode(const std::vector<uint8_t>& stream, size_t out_size, bool zlib = false) {
  Result r{false, "untouched", std::vector<uint8_t>(out_size)};
  r.ok = gc::decomp::deflate_decode(stream.data(), stream.size(), r.out.data(), out_size, zlib, &r.error);
  return r;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Deflate, StoredBlocks) {
  const std::vector<uint8_t> empty = BitWriter().stored(true, 0, 0xFFFF).bytes();
  EXPECT_TRUE(decode(empty, 0).ok);
  Result r = decode(empty, 1);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "deflate: stream shorter than expected");

  // Two stored blocks, then a fixed block whose match reaches back into them.
  BitWriter w;
  w.stored(false, 3, 0xFFFC).byte('a').byte('b').byte('c').stored(false, 1, 0xFFFE).byte('d');
  w.bits(1, 1).bits(1, 2).fixed(258).code(3, 5).fixed(256);  // length 4, distance 4
  r = decode(w.bytes(), 8);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(std::string(r.out.begin(), r.out.end()), "abcdabcd");
}

TEST(Deflate, ZlibWrapper) {
  const std::vector<uint8_t> body = BitWriter().stored(true, 2, 0xFFFD).byte('h').byte('i').bytes();
  const std::vector<uint8_t> bad_adler = {0xDE, 0xAD, 0xBE, 0xEF};
  for (const auto& header : {std::vector<uint8_t>{0x78, 0x9C}, {0x78, 0x01}, {0x78, 0xDA}, {0x08, 0x1D}}) {
    Result r = decode(concat(concat(header, body), bad_adler), 2, true);  // a wrong Adler-32 is ignored
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.out, (std::vector<uint8_t>{'h', 'i'}));
  }
  EXPECT_TRUE(decode(concat({0x78, 0x9C}, body), 2, true).ok);  // no trailer at all

  const struct {
    std::vector<uint8_t> stream;
    const char* message;
  } cases[] = {
      {concat({0x78, 0x9D}, body), "bad zlib header"},   // check bits wrong
      {concat({0x79, 0xDB}, body), "bad zlib header"},   // method 9 (0x79DB is a multiple of 31)
      {{0x78}, "bad zlib header"},
      {{}, "bad zlib header"},
      {body, "bad zlib header"},  // raw Deflate is refused by the header check
      {concat({0x78, 0xBB}, body), "zlib preset dictionary not supported"},
  };
  for (const auto& c : cases) {
    Result r = decode(c.stream, 2, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, c.message);
  }
}

TEST(Deflate, HandMadeDynamicBlockDecodes) {
  // Literal 'a' and end of block at one bit each; one distance code.
  BitWriter w;
  dynamic_header(w, 257, 1, small_precode(), {{18, 86}, {1, 0}, {18, 127}, {17, 7}, {17, 7}, {1, 0}, {1, 0}});
  w.code(0, 1).code(0, 1).code(1, 1);
  Result r = decode(w.bytes(), 2);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.out, (std::vector<uint8_t>{'a', 'a'}));
}

TEST(Deflate, EveryErrorHasItsMessage) {
  auto fixed_block = [] { return std::move(BitWriter().bits(1, 1).bits(1, 2)); };
  struct Case {
    const char* name;
    std::vector<uint8_t> stream;
    size_t out_size;
    const char* message;
  };
  std::vector<Case> cases;
  cases.push_back({"block type 3", BitWriter().bits(1, 1).bits(3, 2).bytes(), 0, "deflate: bad block type"});
  cases.push_back({"nlen mismatch", BitWriter().stored(true, 5, 0).bytes(), 5, "deflate: bad stored block"});
  cases.push_back({"stored past input", BitWriter().stored(true, 5, 0xFFFA).byte('a').byte('b').bytes(), 5,
                   "deflate: truncated"});
  cases.push_back({"stored too long", BitWriter().stored(true, 2, 0xFFFD).byte('a').byte('b').bytes(), 1,
                   "deflate: output overflow"});
  cases.push_back({"literal too many", fixed_block().fixed('a').fixed('b').fixed(256).bytes(), 1,
                   "deflate: output overflow"});
  cases.push_back({"match too long", fixed_block().fixed('a').fixed(257).code(0, 5).fixed(256).bytes(), 3,
                   "deflate: output overflow"});
  cases.push_back({"length 286", fixed_block().fixed('a').fixed(286).bytes(), 10, "deflate: bad length symbol"});
  cases.push_back({"length 287", fixed_block().fixed('a').fixed(287).bytes(), 10, "deflate: bad length symbol"});
  cases.push_back({"distance 30", fixed_block().fixed('a').fixed(257).code(30, 5).bytes(), 10,
                   "deflate: bad distance symbol"});
  cases.push_back({"distance 31", fixed_block().fixed('a').fixed(257).code(31, 5).bytes(), 10,
                   "deflate: bad distance symbol"});
  cases.push_back({"distance 2 after 1 byte", fixed_block().fixed('a').fixed(257).code(1, 5).fixed(256).bytes(), 4,
                   "deflate: distance too far back"});
  cases.push_back({"distance 1 at start", fixed_block().fixed(257).code(0, 5).fixed(256).bytes(), 3,
                   "deflate: distance too far back"});
  // Five 9-bit literals end exactly on a byte boundary; the next symbol
  // would come from the zero padding.
  cases.push_back({"ran out", fixed_block().fixed(200).fixed(201).fixed(202).fixed(203).fixed(204).bytes(), 5,
                   "deflate: bad literal/length code"});
  {
    std::vector<uint8_t> precode(19, 0);
    precode[0] = precode[1] = precode[2] = 1;  // three one-bit codes
    BitWriter w;
    dynamic_header(w, 257, 1, precode, {});
    cases.push_back({"precode oversubscribed", w.bytes(), 1, "deflate: bad code lengths"});
  }
  {
    std::vector<uint8_t> precode(19, 0);
    precode[1] = 1;  // only code '0'; a '1' bit decodes to nothing
    BitWriter w;
    dynamic_header(w, 257, 1, precode, {});
    w.bits(1, 1);
    cases.push_back({"undecodable code length", w.bytes(), 1, "deflate: bad code length code"});
  }
  {
    std::vector<uint8_t> precode = small_precode();
    precode[16] = 2;
    precode[17] = 0;
    BitWriter w;
    dynamic_header(w, 257, 1, precode, {{16, 0}});
    cases.push_back({"repeat first", w.bytes(), 1, "deflate: repeat with no previous"});
  }
  {
    BitWriter w;
    dynamic_header(w, 257, 1, small_precode(), {{18, 127}, {18, 127}});  // 276 zeros for 258 lengths
    cases.push_back({"too many lengths", w.bytes(), 1, "deflate: too many lengths"});
  }
  {
    BitWriter w;  // 'a', 'b' and end of block all at one bit
    dynamic_header(w, 257, 1, small_precode(),
                   {{18, 86}, {1, 0}, {1, 0}, {18, 127}, {17, 7}, {17, 6}, {1, 0}, {1, 0}});
    cases.push_back({"litlen oversubscribed", w.bytes(), 1, "deflate: bad codes"});
  }
  {
    BitWriter w;  // distance codes: three of one bit
    dynamic_header(w, 257, 3, small_precode(), {{18, 86}, {1, 0}, {18, 127}, {17, 7}, {17, 7}, {1, 0}, {1, 0},
                                                {1, 0}, {1, 0}});
    cases.push_back({"distance oversubscribed", w.bytes(), 1, "deflate: bad codes"});
  }
  {
    // 'a' = 0 and end of block = 10: the code 11 is unused.
    std::vector<uint8_t> precode = small_precode();
    BitWriter w;
    precode[2] = 2;
    precode[17] = 0;
    precode[1] = 3;
    precode[0] = 3;
    dynamic_header(w, 257, 1, precode, {{18, 86}, {1, 0}, {18, 127}, {18, 9}, {2, 0}, {1, 0}});
    w.code(0, 1).code(3, 2);
    cases.push_back({"unused literal code", w.bytes(), 2, "deflate: bad literal/length code"});
  }
  for (const Case& c : cases) {
    Result r = decode(c.stream, c.out_size);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.error, c.message) << c.name;
    // No error text wanted: still a failure.
    std::vector<uint8_t> out(c.out_size);
    EXPECT_FALSE(gc::decomp::deflate_decode(c.stream.data(), c.stream.size(), out.data(), out.size(), false, nullptr))
        << c.name;
  }
}

// Output may not grow past the buffer even in the middle of a long match.
TEST(Deflate, LongMatchesStopAtTheBufferEnd) {
  for (size_t size : {size_t{258}, size_t{600}, size_t{5000}}) {
    BitWriter w;
    w.bits(1, 1).bits(1, 2).fixed('z');
    size_t produced = 1;
    while (produced < size + 300) {
      w.fixed(285).code(0, 5);  // length 258, distance 1
      produced += 258;
    }
    w.fixed(256);
    std::vector<uint8_t> out(size + 16, 0x77);
    std::string error;
    EXPECT_FALSE(gc::decomp::deflate_decode(w.bytes().data(), w.bytes().size(), out.data(), size, false, &error));
    EXPECT_EQ(error, "deflate: output overflow");
    for (size_t i = size; i < out.size(); ++i) ASSERT_EQ(out[i], 0x77) << "wrote past the end at " << i;
  }
}

}  // namespace
