/*
 * Decodes the sequences section of a block and executes each sequence straight into the output.
 * decode_sequences reads the sequence count and the modes byte. load_table then sets up each of
 * the three tables in SequenceState as predefined, single-symbol, FSE-described or kept from an
 * earlier block. run_sequences drives SequenceReader, which turns three FSE states into lengths
 * and offsets and keeps the repeat offsets, and Executor, which copies the literals and the match.
 * SequenceState carries tables and repeat offsets from block to block; reset gives a frame its
 * starting offsets and clears the tables.
 */
#include "disc/decomp/zstd_sequences.h"

#include <cstring>

#include "disc/decomp/zstd_bits.h"
#include "disc/decomp/zstd_fse.h"

namespace gc::decomp::zstd {
namespace {

enum class Kind { LiteralLength, Offset, MatchLength };

// The largest symbol allowed for each Kind; an RLE byte or FSE description above it is rejected.
constexpr unsigned kMaxSymbol[3] = {35, 31, 52};
constexpr unsigned kMaxLog[3] = {9, 8, 9};

// Maps a literal length code to its base, to which kLiteralLengthBits[code] extra bits are added;
// e.g. code 16 has base 16 and 1 extra bit, which covers 16..17.
constexpr uint32_t kLiteralLengthBase[36] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   9,   10,   11,
                                             12, 13, 14, 15, 16, 18, 20,  22,  24,  28,  32,   40,
                                             48, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536};
constexpr uint8_t kLiteralLengthBits[36] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  0,  0,  0,  0,  0,  1,  1,
                                            1, 1, 2, 2, 3, 3, 4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
// Match lengths start at 3; e.g. code 32 has base 35 and 1 extra bit, which covers 35..36.
constexpr uint32_t kMatchLengthBase[53] = {
    3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13,  14,  15,  16,  17,  18,   19,   20,   21,   22,    23,    24,    25,   26,  27,   28, 29,
    30, 31, 32, 33, 34, 35, 37, 39, 41, 43, 47,  51,  59,  67,  83,  99,   131,  259,  515,  1027,  2051,  4099,  8195, 16387, 32771, 65539};
constexpr uint8_t kMatchLengthBits[53] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 3, 3, 4, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// The predefined distributions (accuracy logs 6, 5, 6).
constexpr int16_t kLiteralLengthDefault[36] = {4, 3, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 2,  2,  2,
                                               2, 2, 2, 2, 2, 2, 3, 2, 1, 1, 1, 1, 1, -1, -1, -1, -1};
constexpr int16_t kOffsetDefault[29] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 1, 1,
                                        1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1};
constexpr int16_t kMatchLengthDefault[53] = {1, 4, 3, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1,  1,  1,  1,  1,  1,  1,  1,  1,  1,  1, 1,
                                             1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, -1, -1, -1, -1, -1, -1, -1};

// An offset code decodes as 2^code plus code extra bits, so code 5 yields 32..63 before the
// adjustment in SequenceReader::next.
SequenceEntry make_entry(Kind kind, unsigned symbol, unsigned nb_bits, unsigned next_base) {
  SequenceEntry e;
  e.nb_bits = static_cast<uint8_t>(nb_bits);
  e.next_base = static_cast<uint16_t>(next_base);
  switch (kind) {
    case Kind::LiteralLength:
      e.base = kLiteralLengthBase[symbol];
      e.extra_bits = kLiteralLengthBits[symbol];
      break;
    case Kind::Offset:
      e.base = uint32_t{1} << symbol;
      e.extra_bits = static_cast<uint8_t>(symbol);
      break;
    case Kind::MatchLength:
      e.base = kMatchLengthBase[symbol];
      e.extra_bits = kMatchLengthBits[symbol];
      break;
  }
  return e;
}

// build_fse_table fills 1 << counts.log entries, and each is converted so next() needs no symbol
// lookup. The 512-entry scratch fits the largest accepted log of 9.
void build_sequence_table(Kind kind, const FseCounts& counts, SequenceEntry* out) {
  FseEntry fse[512];
  build_fse_table(counts, fse);
  for (unsigned i = 0; i < (1u << counts.log); ++i)
    out[i] = make_entry(kind, fse[i].symbol, fse[i].nb_bits, fse[i].next_base);
}

// The three predefined tables, built from the default distributions; 64 entries fit the largest
// default log of 6.
struct Predefined {
  SequenceEntry tables[3][64];
  Predefined() {
    const int16_t* counts[3] = {kLiteralLengthDefault, kOffsetDefault, kMatchLengthDefault};
    const unsigned symbols[3] = {36, 29, 53};
    const unsigned logs[3] = {6, 5, 6};
    for (int k = 0; k < 3; ++k) {
      FseCounts c;
      std::memcpy(c.count, counts[k], symbols[k] * sizeof(int16_t));
      c.symbols = symbols[k];
      c.log = logs[k];
      build_sequence_table(static_cast<Kind>(k), c, tables[k]);
    }
  }
};

const Predefined& predefined() {
  // As a function-local static, the tables are built on the first call only.
  static const Predefined tables;
  return tables;
}

// Sets up one table from its compression mode; returns the bytes used.
size_t load_table(Kind kind, unsigned mode, const uint8_t* src, size_t size, SequenceTable& table) {
  const int k = static_cast<int>(kind);
  switch (mode) {
    case 0:
      table.entries = predefined().tables[k];
      // Offsets use log 5 and the other two kinds log 6, matching what Predefined built.
      table.log = k == 1 ? 5 : 6;
      return 0;
    case 1:
      // RLE mode: one byte names the only symbol. With log 0 and no state bits, every sequence
      // stays on entry 0.
      if (size < 1 || src[0] > kMaxSymbol[k]) corrupt();
      table.storage[0] = make_entry(kind, src[0], 0, 0);
      table.entries = table.storage;
      table.log = 0;
      return 1;
    case 2: {
      FseCounts counts;
      const size_t used = read_fse_counts(src, size, kMaxSymbol[k], kMaxLog[k], counts);
      build_sequence_table(kind, counts, table.storage);
      table.entries = table.storage;
      table.log = counts.log;
      return used;
    }
    default:
      // Repeat mode reuses the table of an earlier block; after reset there is none, so it is
      // rejected.
      if (!table.entries) corrupt();
      return 0;
  }
}

// Copies 16 bytes at a time; may write and read up to 15 bytes past n.
[[gnu::always_inline]] inline void wild_copy(uint8_t* dst, const uint8_t* src, size_t n) {
  // Being a do-while, it copies at least 16 bytes even when n is 0; e.g. n = 20 copies 32.
  uint8_t* const end = dst + n;
  do {
    std::memcpy(dst, src, 16);
    dst += 16;
    src += 16;
  } while (dst < end);
}

// Smallest multiple of the offset that is at least 16, for offsets below 16.
constexpr uint8_t kPatternDistance[16] = {0, 16, 16, 18, 16, 20, 18, 21, 16, 18, 20, 22, 24, 26, 28, 30};

struct Sequence {
  size_t literal_length;
  size_t match_length;
  size_t offset;
};

// Decodes sequences from the interleaved FSE bitstream.
class SequenceReader {
 public:
  SequenceReader(const uint8_t* begin, const uint8_t* end, const SequenceState& state)
      : bits_(begin, end),
        ll_table_(state.literal_lengths.entries),
        of_table_(state.offsets.entries),
        ml_table_(state.match_lengths.entries) {
    // The initial states are read in the order literal length, offset, match length, each log bits
    // wide.
    ll_state_ = static_cast<unsigned>(bits_.read(state.literal_lengths.log));
    of_state_ = static_cast<unsigned>(bits_.read(state.offsets.log));
    ml_state_ = static_cast<unsigned>(bits_.read(state.match_lengths.log));
    rep0_ = state.repeat[0];
    rep1_ = state.repeat[1];
    rep2_ = state.repeat[2];
  }

  // The states are updated after every sequence but the last.
  template <bool kUpdate>
  [[gnu::always_inline]] Sequence next() {
    bits_.reload();
    const SequenceEntry& ll = ll_table_[ll_state_];
    const SequenceEntry& of = of_table_[of_state_];
    const SequenceEntry& ml = ml_table_[ml_state_];
    // A reload leaves 56 bits: enough for the state updates (at most 26)
    // and the extra bits, unless those are unusually long.
    const bool long_extras = of.extra_bits + ml.extra_bits + ll.extra_bits > 30;
    Sequence seq;
    // Codes above 1 carry a new offset, stored as base + extra - 3 because small values select
    // repeats; e.g. code 2 with extra value 1 gives 4 + 1 - 3 = 2. The new offset then goes to the
    // front of the history.
    if (of.extra_bits > 1) {
      seq.offset = of.base + static_cast<size_t>(bits_.read_nonzero(of.extra_bits)) - 3;
      rep2_ = rep1_;
      rep1_ = rep0_;
      rep0_ = seq.offset;
    } else {
      // Repeat offsets; with no literals (only literal length code 0 has
      // base 0) the choice shifts by one.
      const bool no_literals = ll.base == 0;
      // Code 0 picks rep0, or picks rep1 when there are no literals, in which case rep0 and rep1
      // swap.
      if (of.extra_bits == 0) {
        seq.offset = no_literals ? rep1_ : rep0_;
        rep1_ = no_literals ? rep0_ : rep1_;
        rep0_ = seq.offset;
      } else {
        // Code 1 reads one bit, and index 1, 2 or 3 then selects rep1, rep2 or rep0 - 1. E.g. bit
        // 1 with no literals gives index 3, which is rep0 - 1.
        const size_t index = 1 + static_cast<size_t>(bits_.read_nonzero(1)) + no_literals;
        seq.offset = index == 1 ? rep1_ : index == 2 ? rep2_ : rep0_ - 1;
        // rep0 - 1 is zero when rep0 is 1, and that value is refused.
        if (seq.offset == 0) corrupt();
        // Index 1 only swaps rep0 and rep1; otherwise the chosen value moves to the front and the
        // others shift down.
        if (index != 1) rep2_ = rep1_;
        rep1_ = rep0_;
        rep0_ = seq.offset;
      }
    }
    // When the extra bits are long, a refill between fields keeps enough bits buffered for the
    // next read.
    if (long_extras) bits_.reload();
    // Short lengths (most of them) have no extra bits.
    seq.match_length = ml.base;
    if (ml.extra_bits) seq.match_length += static_cast<size_t>(bits_.read_nonzero(ml.extra_bits));
    if (long_extras) bits_.reload();
    seq.literal_length = ll.base;
    if (ll.extra_bits) seq.literal_length += static_cast<size_t>(bits_.read_nonzero(ll.extra_bits));
    // The state bits are read as literal length, match length, offset, unlike the order of the
    // initial reads; changing this order would misread the stream.
    if (kUpdate) {
      ll_state_ = ll.next_base + static_cast<unsigned>(bits_.read(ll.nb_bits));
      ml_state_ = ml.next_base + static_cast<unsigned>(bits_.read(ml.nb_bits));
      of_state_ = of.next_base + static_cast<unsigned>(bits_.read(of.nb_bits));
    }
    return seq;
  }

  // The stream must be used up exactly; the repeat offsets carry over.
  void finish(SequenceState& state) {
    bits_.reload();
    // Bits left over mean the count or the tables disagree with the stream.
    if (!bits_.finished()) corrupt();
    state.repeat[0] = rep0_;
    state.repeat[1] = rep1_;
    state.repeat[2] = rep2_;
  }

 private:
  BackwardBitReader bits_;
  const SequenceEntry* const ll_table_;
  const SequenceEntry* const of_table_;
  const SequenceEntry* const ml_table_;
  unsigned ll_state_, of_state_, ml_state_;
  size_t rep0_, rep1_, rep2_;
};

// Copies a sequence's literals and match into the output, bounds-checked.
struct Executor {
  uint8_t* op;
  uint8_t* const oend;
  const uint8_t* const frame_start;
  const uint8_t* lit;
  const uint8_t* const lit_end;
  const uint8_t* const lit_readable;

  [[gnu::always_inline]] void run(const Sequence& seq) {
    const size_t ll = seq.literal_length, ml = seq.match_length, offset = seq.offset;
    // Rejects literals beyond those decoded and offsets that reach before frame_start. The offset
    // counts from after this sequence's literals, hence + ll.
    if (ll > static_cast<size_t>(lit_end - lit) || offset > static_cast<size_t>(op - frame_start) + ll) corrupt();
    const size_t room = static_cast<size_t>(oend - op);
    // The fast path needs ll + ml + kWildSlack bytes of output room and 16 readable bytes past the
    // literals, which covers the overrun of wild_copy.
    if (ll + ml + kWildSlack <= room && ll + 16 <= static_cast<size_t>(lit_readable - lit)) {
      wild_copy(op, lit, ll);
      op += ll;
      lit += ll;
      uint8_t* const end = op + ml;
      // With offset 16 or more, each 16-byte copy reads only bytes written before it, never the
      // ones it is writing.
      if (offset >= 16) {
        wild_copy(op, op - offset, ml);
      } else {
        // Build the first 16 bytes one at a time, then copy from a whole
        // number of periods back, where 16-byte copies no longer overlap.
        for (int i = 0; i < 16; ++i) op[i] = op[i - static_cast<ptrdiff_t>(offset)];
        // E.g. offset 3: the first 16 bytes repeat the 3-byte pattern, and later copies read from
        // 18 back (six periods). Source and destination of each memcpy then do not overlap, and
        // the pattern continues.
        const size_t distance = kPatternDistance[offset];
        for (uint8_t* p = op + 16; p < end; p += 16) std::memcpy(p, p - distance, 16);
      }
      op = end;
      return;
    }
    // Near the end of the output or of the literals: exact copies.
    if (ll + ml > room) corrupt();
    std::memcpy(op, lit, ll);
    op += ll;
    lit += ll;
    const uint8_t* match = op - offset;
    if (offset >= ml) {
      std::memcpy(op, match, ml);
    } else {
      // An overlapping match is copied byte by byte, so each byte can repeat one written just
      // before it.
      for (size_t i = 0; i < ml; ++i) op[i] = match[i];
    }
    op += ml;
  }
};

// Decodes and executes all sequences of a block; the stream must end exactly.
[[gnu::always_inline]] inline void run_sequences_body(const uint8_t* begin, const uint8_t* end, size_t count,
                                                      SequenceState& state, Executor& io) {
  SequenceReader reader(begin, end, state);
  Executor exec = io;
  // Every sequence but the last updates the states; the last reads no state bits, so the stream
  // can end exactly. The caller only comes here when count is at least 1.
  for (size_t i = 1; i < count; ++i) exec.run(reader.next<true>());
  exec.run(reader.next<false>());
  reader.finish(state);
  // Only op and lit move; the other Executor fields are fixed.
  io.op = exec.op;
  io.lit = exec.lit;
}

#if TL_ZSTD_BMI2
// The same body compiled with BMI2 enabled, chosen by run_sequences at run time.
[[gnu::target("bmi2")]] void run_sequences_bmi2(const uint8_t* begin, const uint8_t* end, size_t count,
                                                SequenceState& state, Executor& io) {
  run_sequences_body(begin, end, count, state, io);
}
#else
// Never called: cpu_has_bmi2 returns false in this build.
void run_sequences_bmi2(const uint8_t*, const uint8_t*, size_t, SequenceState&, Executor&) {}
#endif

void run_sequences(const uint8_t* begin, const uint8_t* end, size_t count, SequenceState& state, Executor& io) {
  if (cpu_has_bmi2()) {
    run_sequences_bmi2(begin, end, count, state, io);
  } else {
    run_sequences_body(begin, end, count, state, io);
  }
}

}  // namespace

void SequenceState::reset() {
  literal_lengths.entries = nullptr;
  offsets.entries = nullptr;
  match_lengths.entries = nullptr;
  // The repeat offsets every frame starts from.
  repeat[0] = 1;
  repeat[1] = 4;
  repeat[2] = 8;
}

void decode_sequences(const uint8_t* src, size_t size, SequenceState& state, Literals literals, Output& out) {
  const uint8_t* p = src;
  const uint8_t* const end = src + size;
  if (p == end) corrupt();
  size_t count = *p++;
  // Below 128 the count is one byte. From 128 to 254 it takes two bytes, (b0 - 128) * 256 + b1.
  // 255 means 0x7F00 plus load_le16 of the next two. E.g. 0x81 0x05 gives 261.
  if (count >= 128) {
    if (count == 255) {
      if (end - p < 2) corrupt();
      count = 0x7F00 + load_le16(p);
      p += 2;
    } else {
      if (p == end) corrupt();
      count = ((count - 128) << 8) + *p++;
    }
  }

  uint8_t* op = out.pos;
  const uint8_t* lit = literals.ptr;
  if (count > 0) {
    if (p == end) corrupt();
    const unsigned modes = *p++;
    // Bits 7-6, 5-4 and 3-2 hold the literal length, offset and match length modes, and the low
    // two bits must be zero.
    if (modes & 3) corrupt();
    // The tables load in this order because their descriptions follow one another in the input.
    p += load_table(Kind::LiteralLength, modes >> 6, p, static_cast<size_t>(end - p), state.literal_lengths);
    p += load_table(Kind::Offset, (modes >> 4) & 3, p, static_cast<size_t>(end - p), state.offsets);
    p += load_table(Kind::MatchLength, (modes >> 2) & 3, p, static_cast<size_t>(end - p), state.match_lengths);

    Executor exec{op, out.end, out.frame_start, lit, literals.end, literals.readable_end};
    run_sequences(p, end, count, state, exec);
    op = exec.op;
    lit = exec.lit;
  } else if (p != end) {
    corrupt();
  }

  // Literals after the last sequence.
  const size_t rest = static_cast<size_t>(literals.end - lit);
  if (rest > static_cast<size_t>(out.end - op)) corrupt();
  std::memcpy(op, lit, rest);
  out.pos = op + rest;
}

}  // namespace gc::decomp::zstd
