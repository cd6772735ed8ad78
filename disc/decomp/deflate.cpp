// Deflate (RFC 1951) with the optional zlib wrapper (RFC 1950), decoded in one
// go into a buffer of known size. Back-references point into the output itself.
//
// Huffman codes are decoded through lookup tables indexed by the next input
// bits (LSB first): a main table of 2^root entries and, for longer codes,
// subtables hanging off main entries. Each entry carries everything needed to
// act on the symbol, so a literal costs one lookup and one shift.
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>

#include "disc/decomp/bit_reader.h"
#include "disc/decomp/decomp.h"
#include "disc/decomp/error.h"
#include "disc/decomp/stream_bit_reader.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TL_DEFLATE_BMI2 1
#else
#define TL_DEFLATE_BMI2 0
#endif

namespace gc::decomp {
namespace {

// Table entry layout (32 bits):
//   bits 0-7   bits to consume for this entry (code length + extra bits;
//              for a subtable link, the root bits)
//   bits 8-11  code length alone (for a subtable link, the subtable's bits)
//   bits 12-15 flags below
//   bits 16-31 value: literal byte, length or distance base, subtable start,
//              or for an invalid entry the index of its message
constexpr uint32_t kLiteral = 0x8000;
constexpr uint32_t kExceptional = 0x4000;  // end of block, subtable link or invalid
constexpr uint32_t kSubtable = 0x2000;
constexpr uint32_t kEndOfBlock = 0x1000;

constexpr const char* kMessages[] = {
    "deflate: bad literal/length code",
    "deflate: bad length symbol",
    "deflate: bad distance symbol",
    "deflate: bad code length code",
};
enum : uint32_t { kBadLitLenCode, kBadLengthSymbol, kBadDistanceSymbol, kBadCodeLengthCode };

constexpr uint32_t invalid_entry(uint32_t message) { return kExceptional | (message << 16); }

constexpr unsigned kLitLenRootBits = 11;
constexpr unsigned kDistRootBits = 8;
constexpr unsigned kPrecodeBits = 7;
constexpr unsigned kMaxCodeLength = 15;
constexpr unsigned kNumLitLen = 288;
constexpr unsigned kNumDist = 32;
constexpr unsigned kNumPrecode = 19;

// Worst case, incomplete codes included: every long code under its own root
// prefix with a full-depth subtable.
constexpr unsigned table_capacity(unsigned root_bits, unsigned symbols) {
  return (1u << root_bits) + symbols * (1u << (kMaxCodeLength - root_bits));
}
constexpr unsigned kLitLenCapacity = table_capacity(kLitLenRootBits, kNumLitLen);
constexpr unsigned kDistCapacity = table_capacity(kDistRootBits, kNumDist);

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// Order in which the code length code lengths are stored.
constexpr uint8_t kPrecodeOrder[kNumPrecode] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// What each symbol decodes to, before the code length is added in.
struct SymbolEntries {
  uint32_t litlen[kNumLitLen];
  uint32_t dist[kNumDist];
  uint32_t precode[kNumPrecode];

  constexpr SymbolEntries() : litlen(), dist(), precode() {
    for (uint32_t s = 0; s < 256; ++s) litlen[s] = kLiteral | (s << 16);
    litlen[256] = kExceptional | kEndOfBlock;
    for (uint32_t s = 257; s < 286; ++s) litlen[s] = (uint32_t{kLengthBase[s - 257]} << 16) | kLengthExtra[s - 257];
    litlen[286] = litlen[287] = invalid_entry(kBadLengthSymbol);
    for (uint32_t s = 0; s < 30; ++s) dist[s] = (uint32_t{kDistBase[s]} << 16) | kDistExtra[s];
    dist[30] = dist[31] = invalid_entry(kBadDistanceSymbol);
    for (uint32_t s = 0; s < kNumPrecode; ++s) precode[s] = s << 16;
  }
};
constexpr SymbolEntries kSymbols;

[[noreturn, gnu::noinline, gnu::cold]] void fail(const char* message) { throw Error(message); }
[[noreturn, gnu::noinline, gnu::cold]] void fail_entry(uint32_t entry) { fail(kMessages[entry >> 16]); }

unsigned reverse_bits(unsigned code, unsigned length) {
  unsigned reversed = 0;
  for (unsigned i = 0; i < length; ++i) {
    reversed = (reversed << 1) | (code & 1);
    code >>= 1;
  }
  return reversed;
}

// Fills `table` for the code lengths `lengths[0..count)`. Returns false when
// the lengths over-subscribe the code space. Incomplete codes are accepted;
// their unused entries decode to `unused`.
bool build_table(uint32_t* table, unsigned root_bits, const uint8_t* lengths, unsigned count,
                 const uint32_t* symbol_entries, uint32_t unused) {
  unsigned length_count[kMaxCodeLength + 1] = {};
  for (unsigned s = 0; s < count; ++s) ++length_count[lengths[s]];
  length_count[0] = 0;

  int left = 1;
  unsigned max_length = 0;
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
    left = (left << 1) - static_cast<int>(length_count[len]);
    if (left < 0) return false;
    if (length_count[len]) max_length = len;
  }

  // Symbols in canonical order: by code length, then by symbol.
  unsigned offset[kMaxCodeLength + 2] = {};
  for (unsigned len = 1; len <= kMaxCodeLength; ++len) offset[len + 1] = offset[len] + length_count[len];
  uint16_t sorted[kNumLitLen];
  for (unsigned s = 0; s < count; ++s)
    if (lengths[s]) sorted[offset[lengths[s]]++] = static_cast<uint16_t>(s);

  const unsigned root_size = 1u << root_bits;
  const bool incomplete = left != 0;
  if (incomplete)
    for (unsigned i = 0; i < root_size; ++i) table[i] = unused;

  unsigned next_subtable = root_size;
  unsigned current_prefix = ~0u;
  unsigned subtable_start = 0;
  unsigned subtable_bits = 0;
  unsigned code = 0;  // canonical (MSB-first) code of the current symbol
  unsigned index = 0;
  for (unsigned len = 1; len <= max_length; ++len, code <<= 1) {
    for (unsigned k = 0; k < length_count[len]; ++k, ++code) {
      const uint32_t base = symbol_entries[sorted[index++]];
      const unsigned reversed = reverse_bits(code, len);
      if (len <= root_bits) {
        const uint32_t entry = base + (len << 8) + len;
        for (unsigned i = reversed; i < root_size; i += 1u << len) table[i] = entry;
        continue;
      }
      const unsigned prefix = reversed & (root_size - 1);
      if (prefix != current_prefix) {
        // Size the subtable to hold every remaining code under this prefix.
        subtable_bits = len - root_bits;
        int space = 1 << subtable_bits;
        for (;;) {
          const unsigned at = root_bits + subtable_bits;
          space -= static_cast<int>(at == len ? length_count[len] - k : length_count[at]);
          if (space <= 0 || at >= max_length) break;
          ++subtable_bits;
          space <<= 1;
        }
        subtable_start = next_subtable;
        next_subtable += 1u << subtable_bits;
        if (incomplete)
          for (unsigned i = 0; i < (1u << subtable_bits); ++i) table[subtable_start + i] = unused;
        table[prefix] = kExceptional | kSubtable | (subtable_start << 16) | (subtable_bits << 8) | root_bits;
        current_prefix = prefix;
      }
      const unsigned sub_len = len - root_bits;
      const uint32_t entry = base + (sub_len << 8) + sub_len;
      for (unsigned i = reversed >> root_bits; i < (1u << subtable_bits); i += 1u << sub_len)
        table[subtable_start + i] = entry;
    }
  }
  return true;
}

struct Tables {
  uint32_t litlen[kLitLenCapacity];
  uint32_t dist[kDistCapacity];
};

const Tables& fixed_tables() {
  static const Tables* tables = [] {
    static Tables t;
    uint8_t lengths[kNumLitLen];
    std::memset(lengths, 8, 144);
    std::memset(lengths + 144, 9, 112);
    std::memset(lengths + 256, 7, 24);
    std::memset(lengths + 280, 8, 8);
    build_table(t.litlen, kLitLenRootBits, lengths, kNumLitLen, kSymbols.litlen, invalid_entry(kBadLitLenCode));
    std::memset(lengths, 5, kNumDist);
    build_table(t.dist, kDistRootBits, lengths, kNumDist, kSymbols.dist, invalid_entry(kBadDistanceSymbol));
    return &t;
  }();
  return *tables;
}

inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void store64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

// Low `n` bits of `bits` above the first `skip` (the extra bits of an entry).
inline uint32_t extra_value(uint64_t bits, uint32_t entry) {
  const unsigned total = entry & 0xFF;
  const unsigned skip = (entry >> 8) & 0xF;
  return static_cast<uint32_t>((bits & ((uint64_t{1} << total) - 1)) >> skip);
}

// Where a streaming decode puts its output: a buffer holding the last 32 KiB
// as history and the output made since the last flush, handed to the sink
// whenever it is full.
struct OutputStream {
  static constexpr size_t kHistory = 32768;
  static constexpr size_t kChunk = size_t{1} << 20;

  const std::function<bool(const uint8_t*, size_t)>* sink = nullptr;
  uint8_t* buffer_end = nullptr;
  uint8_t* flushed = nullptr;  // output before this has gone to the sink
  uint64_t flushed_total = 0;
  uint64_t limit = 0;  // the exact size of the whole output
};

// One-shot decoding reads an LsbBitReader over the whole input into the
// caller's buffer; streaming decoding reads a StreamBitReader and writes
// through an OutputStream. The second only adds code in cold places (block
// starts, stored blocks, the careful path at the ends of the buffers), so the
// first stays as it was.
template <class Reader>
class Inflater {
  static constexpr bool kStreaming = std::is_same_v<Reader, StreamBitReader>;

 public:
  Inflater(const Reader& in, uint8_t* dst, size_t dst_len, OutputStream* stream = nullptr)
      : in_(in), out_begin_(dst), out_(dst), out_end_(dst + dst_len), stream_(stream) {}

  void run() {
    bool final_block = false;
    while (!final_block) {
      final_block = in_.read(1) != 0;
      switch (in_.read(2)) {
        case 0: stored_block(); break;
        case 1: {
          const Tables& fixed = fixed_tables();
          huffman_block(fixed);
          break;
        }
        case 2:
          read_dynamic_tables();
          huffman_block(dynamic_);
          break;
        default: fail("deflate: bad block type");
      }
    }
    if constexpr (kStreaming) {
      flush(out_);
      if (stream_->flushed_total != stream_->limit) fail("deflate: stream shorter than expected");
    } else {
      if (out_ != out_end_) fail("deflate: stream shorter than expected");
    }
  }

 private:
  // How many fast-loop iterations are safe without checking the ends. One
  // iteration loads at most 15 input bytes (two word refills) and writes at
  // most 2 literals plus a match of 258 whose copy may run 21 bytes past it.
  static size_t fast_iterations(size_t input_left, size_t output_left) {
    constexpr size_t kInputPerIteration = 14, kInputSlack = 24;  // + the refill on entry
    constexpr size_t kOutputPerIteration = 260, kOutputSlack = 320;
    if (input_left < kInputSlack || output_left < kOutputSlack) return 0;
    return std::min((input_left - kInputSlack) / kInputPerIteration, (output_left - kOutputSlack) / kOutputPerIteration) +
           1;
  }

  // Streaming: hands the output made since the last flush to the sink.
  [[gnu::cold, gnu::noinline]] void flush(uint8_t* out) {
    const size_t size = static_cast<size_t>(out - stream_->flushed);
    if (size > 0 && !(*stream_->sink)(stream_->flushed, size)) fail("deflate: output refused");
    stream_->flushed_total += size;
    stream_->flushed = out;
  }

  // Streaming: flushes, keeps the last 32 KiB as history at the start of the
  // buffer and moves the end of the room to the buffer's end or the end of
  // the whole output. Returns the new write position.
  [[gnu::cold, gnu::noinline]] uint8_t* make_room(uint8_t* out) {
    flush(out);
    const size_t keep = std::min(OutputStream::kHistory, static_cast<size_t>(out - out_begin_));
    std::memmove(out_begin_, out - keep, keep);
    out = out_begin_ + keep;
    stream_->flushed = out;
    const uint64_t left = stream_->limit - stream_->flushed_total;
    const size_t room = static_cast<size_t>(stream_->buffer_end - out);
    out_end_ = out + (left < room ? static_cast<size_t>(left) : room);
    return out;
  }

  void stored_block() {
    in_.align_to_byte();
    const uint32_t len = in_.read(16);
    const uint32_t nlen = in_.read(16);
    if (len != (~nlen & 0xFFFF)) fail("deflate: bad stored block");
    if constexpr (kStreaming) {
      // The same checks in the same order as below: the bytes must be
      // there, then they must fit.
      size_t got = 0;
      const uint8_t* bytes = in_.rewind_to_byte() ? in_.raw_bytes(len, got) : nullptr;
      if (got < len) fail("deflate: truncated");
      const uint64_t made = stream_->flushed_total + static_cast<uint64_t>(out_ - stream_->flushed);
      if (len > stream_->limit - made) fail("deflate: output overflow");
      for (size_t left = len; left > 0;) {
        if (out_ == out_end_) out_ = make_room(out_);
        const size_t piece = std::min(left, static_cast<size_t>(out_end_ - out_));
        std::memcpy(out_, bytes, piece);
        out_ += piece;
        bytes += piece;
        left -= piece;
      }
    } else {
      const uint64_t position = in_.byte_position();
      if (position > in_.size() || len > in_.size() - position) fail("deflate: truncated");
      if (len > static_cast<size_t>(out_end_ - out_)) fail("deflate: output overflow");
      if (len) std::memcpy(out_, in_.data() + position, len);
      out_ += len;
      in_.seek_byte(static_cast<size_t>(position) + len);
    }
  }

  void read_dynamic_tables() {
    const unsigned litlen_count = in_.read(5) + 257;
    const unsigned dist_count = in_.read(5) + 1;
    const unsigned precode_count = in_.read(4) + 4;

    uint8_t precode_lengths[kNumPrecode] = {};
    for (unsigned i = 0; i < precode_count; ++i) precode_lengths[kPrecodeOrder[i]] = static_cast<uint8_t>(in_.read(3));
    uint32_t precode[1u << kPrecodeBits];
    if (!build_table(precode, kPrecodeBits, precode_lengths, kNumPrecode, kSymbols.precode,
                     invalid_entry(kBadCodeLengthCode)))
      fail("deflate: bad code lengths");

    // Literal/length and distance lengths form one sequence; repeats may
    // cross from one to the other.
    uint8_t lengths[kNumLitLen + kNumDist];
    const unsigned total = litlen_count + dist_count;
    unsigned n = 0;
    while (n < total) {
      in_.refill();
      const uint32_t entry = precode[in_.peek(kPrecodeBits)];
      if (entry & kExceptional) fail_entry(entry);
      in_.consume(entry & 0xFF);
      const unsigned symbol = entry >> 16;
      if (symbol < 16) {
        lengths[n++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint8_t value = 0;
      unsigned repeat;
      if (symbol == 16) {
        if (n == 0) fail("deflate: repeat with no previous");
        value = lengths[n - 1];
        repeat = 3 + in_.take(2);
      } else if (symbol == 17) {
        repeat = 3 + in_.take(3);
      } else {
        repeat = 11 + in_.take(7);
      }
      if (repeat > total - n) fail("deflate: too many lengths");
      std::memset(lengths + n, value, repeat);
      n += repeat;
    }

    if (!build_table(dynamic_.litlen, kLitLenRootBits, lengths, litlen_count, kSymbols.litlen,
                     invalid_entry(kBadLitLenCode)) ||
        !build_table(dynamic_.dist, kDistRootBits, lengths + litlen_count, dist_count, kSymbols.dist,
                     invalid_entry(kBadDistanceSymbol)))
      fail("deflate: bad codes");
  }

  // Copies a match whose bounds were checked; may write up to 7 bytes past
  // its end (the fast loop leaves room for that).
  static uint8_t* copy_match_fast(uint8_t* out, size_t distance, size_t length) {
    const uint8_t* from = out - distance;
    uint8_t* const end = out + length;
    if (distance >= 8) {
      store64(out, load64(from));
      store64(out + 8, load64(from + 8));
      store64(out + 16, load64(from + 16));
      out += 24;
      from += 24;
      while (out < end) {
        store64(out, load64(from));
        out += 8;
        from += 8;
      }
    } else if (distance == 1) {
      const uint64_t pattern = from[0] * uint64_t{0x0101010101010101};
      do {
        store64(out, pattern);
        out += 8;
      } while (out < end);
    } else {
      // Period `distance`: once a few bytes exist, copy words from a whole
      // number of periods back (at least 8 bytes, so the word never overlaps).
      static constexpr uint8_t kStep[8] = {0, 0, 8, 9, 8, 10, 12, 14};  // smallest multiple >= 8
      const size_t step = kStep[distance];
      uint8_t* const head_end = out + (step - distance);
      while (out < head_end) *out++ = *from++;
      while (out < end) {
        store64(out, load64(out - step));
        out += 8;
      }
    }
    return end;
  }

  // The decode loop is built twice on x86-64: once for any processor and once
  // with BMI2 (shifts and bit-field extraction without flag dependencies),
  // chosen at run time.
  void huffman_block(const Tables& tables) {
#if TL_DEFLATE_BMI2
    static const bool bmi2 = __builtin_cpu_supports("bmi2");
    if (bmi2) return huffman_block_bmi2(tables);
#endif
    huffman_block_body(tables);
  }

#if TL_DEFLATE_BMI2
  [[gnu::target("bmi2")]] void huffman_block_bmi2(const Tables& tables) { huffman_block_body(tables); }
#endif

  // A match distance from its root table entry, with enough bits buffered for
  // the longest code and its extra bits; refuses unused codes and distances
  // reaching before the start of the output.
  [[gnu::always_inline]] static inline size_t decode_distance(Reader& in, const uint32_t* dist,
                                                              uint32_t entry, size_t produced) {
    if (entry & kExceptional) [[unlikely]] {
      if (entry & kSubtable) {
        in.consume(entry & 0xFF);
        entry = dist[(entry >> 16) + in.peek((entry >> 8) & 0xF)];
      }
      if (entry & kExceptional) fail_entry(entry);
    }
    const uint64_t saved = in.peek();
    in.consume(entry & 0xFF);
    const size_t distance = (entry >> 16) + extra_value(saved, entry);
    if (distance > produced) fail("deflate: distance too far back");
    return distance;
  }

  [[gnu::always_inline]] inline void huffman_block_body(const Tables& tables) {
    // One base register for both tables.
    const uint32_t* const litlen = tables.litlen;
    const uint32_t* const dist = tables.dist;
    constexpr uint64_t litlen_mask = (1u << kLitLenRootBits) - 1;
    constexpr uint64_t dist_mask = (1u << kDistRootBits) - 1;
    Reader in = in_;
    uint8_t* out = out_;
    uint8_t* const out_begin = out_begin_;
    uint8_t* out_end = out_end_;

    for (;;) {
      // Fast path: no bounds checks on input or output per symbol. Each entry
      // is consumed as soon as it is looked up, and the next literal/length
      // entry is looked up before a match is copied.
      size_t budget = fast_iterations(in.fast_bytes(), static_cast<size_t>(out_end - out));
      if (budget > 0) {
        in.refill_fast();
        uint32_t entry = litlen[in.peek() & litlen_mask];
        do {
          uint64_t saved = in.peek();
          in.consume(entry & 0xFF);
          if (entry & kLiteral) {
            // Root literals take at most 11 bits: three, then any other
            // entry (at most 20 bits), fit in one refill.
            uint8_t literal = static_cast<uint8_t>(entry >> 16);
            entry = litlen[in.peek() & litlen_mask];
            saved = in.peek();
            in.consume(entry & 0xFF);
            *out++ = literal;
            if (entry & kLiteral) {
              literal = static_cast<uint8_t>(entry >> 16);
              entry = litlen[in.peek() & litlen_mask];
              saved = in.peek();
              in.consume(entry & 0xFF);
              *out++ = literal;
              if (entry & kLiteral) {
                // At least 23 bits are left: look up before refilling.
                literal = static_cast<uint8_t>(entry >> 16);
                entry = litlen[in.peek() & litlen_mask];
                in.refill_fast();
                *out++ = literal;
                if (--budget == 0) budget = fast_iterations(in.fast_bytes(), static_cast<size_t>(out_end - out));
                continue;
              }
            }
          }
          if (entry & kExceptional) [[unlikely]] {
            if (entry & kSubtable) {
              entry = litlen[(entry >> 16) + in.peek((entry >> 8) & 0xF)];
              saved = in.peek();
              in.consume(entry & 0xFF);
              if (entry & kLiteral) {
                *out++ = static_cast<uint8_t>(entry >> 16);
                in.refill_fast();
                entry = litlen[in.peek() & litlen_mask];
                if (--budget == 0) budget = fast_iterations(in.fast_bytes(), static_cast<size_t>(out_end - out));
                continue;
              }
            }
            if (entry & kEndOfBlock) {
              in_ = in;
              out_ = out;
              return;
            }
            if (entry & kExceptional) fail_entry(entry);
          }
          const size_t length = (entry >> 16) + extra_value(saved, entry);

          // At least 14 bits are left, enough for the distance root lookup;
          // the refill only adds bits above them.
          entry = dist[in.peek() & dist_mask];
          in.refill_fast();
          const size_t distance = decode_distance(in, dist, entry, static_cast<size_t>(out - out_begin));

          in.refill_fast();
          entry = litlen[in.peek() & litlen_mask];
          out = copy_match_fast(out, distance, length);
          if (--budget == 0) budget = fast_iterations(in.fast_bytes(), static_cast<size_t>(out_end - out));
        } while (budget > 0);
      }

      // Careful path near the end of the input or the output.
      in.refill();
      if (in.exhausted()) fail("deflate: bad literal/length code");
      uint32_t entry = litlen[in.peek() & litlen_mask];
      if (entry & kSubtable) {
        in.consume(entry & 0xFF);
        entry = litlen[(entry >> 16) + in.peek((entry >> 8) & 0xF)];
      }
      if (entry & kLiteral) {
        if (out == out_end) {
          if constexpr (kStreaming) {
            out = make_room(out);
            out_end = out_end_;
          }
          if (out == out_end) fail("deflate: output overflow");
        }
        in.consume(entry & 0xFF);
        *out++ = static_cast<uint8_t>(entry >> 16);
        continue;
      }
      if (entry & kEndOfBlock) {
        in.consume(entry & 0xFF);
        in_ = in;
        out_ = out;
        return;
      }
      if (entry & kExceptional) fail_entry(entry);
      uint64_t saved = in.peek();
      in.consume(entry & 0xFF);
      const size_t length = (entry >> 16) + extra_value(saved, entry);

      in.refill();
      entry = dist[in.peek() & dist_mask];
      const size_t distance = decode_distance(in, dist, entry, static_cast<size_t>(out - out_begin));
      if (length > static_cast<size_t>(out_end - out)) {
        if constexpr (kStreaming) {
          out = make_room(out);
          out_end = out_end_;
        }
        if (length > static_cast<size_t>(out_end - out)) fail("deflate: output overflow");
      }
      const uint8_t* from = out - distance;
      for (size_t i = 0; i < length; ++i) out[i] = from[i];
      out += length;
    }
  }

  Reader in_;
  uint8_t* const out_begin_;
  uint8_t* out_;
  uint8_t* out_end_;
  OutputStream* const stream_;
  Tables dynamic_;
};

}  // namespace

bool deflate_decode(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len, bool zlib_header,
                    std::string* error) {
  return run_decoder(error, [&] {
    if (zlib_header) {
      if (src_len < 2 || (src[0] & 0x0F) != 8 || ((src[0] << 8) | src[1]) % 31 != 0) fail("bad zlib header");
      if (src[1] & 0x20) fail("zlib preset dictionary not supported");
      src += 2;
      src_len -= 2;
    }
    Inflater<LsbBitReader> inflater(LsbBitReader(src, src_len), dst, dst_len);
    inflater.run();
  });
}

bool deflate_decode_stream(const InputSource& source, uint64_t dst_len,
                           const std::function<bool(const uint8_t*, size_t)>& sink, std::string* error) {
  return run_decoder(error, [&] {
    StreamInput input(source);
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[OutputStream::kHistory + OutputStream::kChunk]);
    OutputStream stream;
    stream.sink = &sink;
    stream.buffer_end = buffer.get() + OutputStream::kHistory + OutputStream::kChunk;
    stream.flushed = buffer.get();
    stream.limit = dst_len;
    const size_t room = OutputStream::kChunk;
    auto inflater = std::make_unique<Inflater<StreamBitReader>>(
        StreamBitReader(input), buffer.get(), dst_len < room ? static_cast<size_t>(dst_len) : room, &stream);
    inflater->run();
  });
}

}  // namespace gc::decomp
