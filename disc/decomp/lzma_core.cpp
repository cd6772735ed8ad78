// The LZMA literal/match loop. Range coder state lives in locals so it stays
// in registers; the input bound is checked only when the coder needs a byte.
#include "disc/decomp/lzma_core.h"

namespace gc::decomp::lzma {
namespace {

// Decodes the range-coded bit stream from the bytes in [in_, end_), throwing Error with the
// `corrupt` message when the input runs out or its header is bad.
class RangeDecoder {
 public:
  RangeDecoder(const uint8_t* in, const uint8_t* end, const char* corrupt) : in_(in), end_(end), corrupt_(corrupt) {
    // The encoder's first byte is always zero.
    if (end - in < 5 || in[0] != 0) throw Error(corrupt);
    // The five header bytes are one zero byte and then the initial 32-bit code, big-endian.
    code_ = load_be32(in + 1);
    in_ += 5;
  }

  // Called before every decoded bit so that range_ never drops below kTopValue; each call pulls in
  // at most one byte.
  inline void normalize() {
    if (range_ < kTopValue) {
      if (in_ == end_) throw Error(corrupt_);
      range_ <<= 8;
      code_ = (code_ << 8) | *in_++;
    }
  }

  // prob is the probability of a 0 bit. The bound splits the range in that proportion, and the
  // probability then moves 1/2^kMoveBits of the way toward the bit just seen.
  inline unsigned bit(Prob* p) {
    normalize();
    uint32_t prob = *p;
    uint32_t bound = (range_ >> kProbBits) * prob;
    if (code_ < bound) {
      range_ = bound;
      *p = static_cast<Prob>(prob + (((1u << kProbBits) - prob) >> kMoveBits));
      return 0;
    }
    range_ -= bound;
    code_ -= bound;
    *p = static_cast<Prob>(prob - (prob >> kMoveBits));
    return 1;
  }

  // The same without branches on the decoded bit, for trees whose bits the
  // branch predictor cannot guess (literals, position slots).
  inline unsigned bit_select(Prob* p) {
    normalize();
    const uint32_t prob = *p;
    const uint32_t bound = (range_ >> kProbBits) * prob;
    const uint32_t b = code_ >= bound;
    // mask is all ones for bit 1, so the XOR picks range_ - bound and code_ is lowered; for bit 0
    // it picks bound.
    const uint32_t mask = 0u - b;
    range_ = bound ^ ((bound ^ (range_ - bound)) & mask);
    code_ -= bound & mask;
    // b = 1: prob - prob / 32; b = 0: prob + (2048 - prob) / 32.
    const int32_t toward = static_cast<int32_t>(prob) - static_cast<int32_t>(~mask & ((1u << kProbBits) - 31));
    *p = static_cast<Prob>(static_cast<int32_t>(prob) - (toward >> kMoveBits));
    return b;
  }

  // Bit tree of `bits` levels, most significant bit first; probs[1..].
  inline unsigned tree(Prob* probs, unsigned bits) {
    // m walks the tree from node 1, moving to child 2m or 2m+1. For bits=3 and bits 1,0,1, m goes
    // 1→3→6→13, and 13-8 gives 5.
    unsigned m = 1;
    for (unsigned i = 0; i < bits; ++i) m = (m << 1) | bit(probs + m);
    return m - (1u << bits);
  }

  inline unsigned tree_select(Prob* probs, unsigned bits) {
    unsigned m = 1;
    for (unsigned i = 0; i < bits; ++i) m = (m << 1) | bit_select(probs + m);
    return m - (1u << bits);
  }

  // Bit tree read least significant bit first.
  inline unsigned reverse_tree(Prob* probs, unsigned bits) {
    // It walks the same nodes as tree(), but the first bit is the lowest. Bits 1,0,1 give symbol 5
    // here, while m ends at 13.
    unsigned m = 1, symbol = 0;
    for (unsigned i = 0; i < bits; ++i) {
      unsigned b = bit(probs + m);
      m = (m << 1) | b;
      symbol |= b << i;
    }
    return symbol;
  }

  // Reads bits at a fixed one-half probability. When the subtraction wraps code_ negative, the bit
  // is 0 and code_ is restored; mask+1 adds 0 or 1.
  inline uint32_t direct(unsigned bits) {
    uint32_t result = 0;
    for (unsigned i = 0; i < bits; ++i) {
      normalize();
      range_ >>= 1;
      code_ -= range_;
      uint32_t mask = 0u - (code_ >> 31);  // all ones when the bit is 0
      code_ += range_ & mask;
      result = (result << 1) + (mask + 1);
    }
    return result;
  }

 private:
  const uint8_t* in_;
  const uint8_t* end_;
  const char* corrupt_;
  uint32_t range_ = 0xFFFFFFFFu;
  uint32_t code_ = 0;
};

// Choice bits pick lengths 0-7 or 8-15 from per-pos_state trees of 8 probabilities, or 16-271 from
// the shared 8-bit tree. kMatchMinLen is added by the caller.
inline unsigned length(RangeDecoder& rc, Prob* coder, unsigned pos_state) {
  if (!rc.bit(coder + kLenChoice)) return rc.tree(coder + kLenLow + pos_state * 8, 3);
  if (!rc.bit(coder + kLenChoice2)) return 8 + rc.tree(coder + kLenMid + pos_state * 8, 3);
  return 16 + rc.tree(coder + kLenHigh, 8);
}

// States 0-3 go to 0, 4-9 go to s-3 and 10-11 go to s-6; for example 7 becomes 4.
inline unsigned next_state_literal(unsigned s) { return s < 4 ? 0 : (s < 10 ? s - 3 : s - 6); }

}  // namespace

// Resumes from the saved state, reps and *pos_io, and writes into dst until pos reaches `limit` or
// an end marker is read. Positions are measured from dict_start, so no distance may reach before
// it.
Stop Decoder::decode(const uint8_t* in, const uint8_t* in_end, uint8_t* dst, size_t dict_start, size_t* pos_io,
                     size_t limit, bool truncate_at_limit, const char* corrupt) {
  RangeDecoder rc(in, in_end, corrupt);
  Prob* probs = probs_.get();
  const unsigned lc = props_.lc;
  const size_t pos_mask = (size_t{1} << props_.pb) - 1;
  const size_t lit_pos_mask = (size_t{1} << props_.lp) - 1;
  unsigned state = state_;
  uint32_t rep0 = rep0_, rep1 = rep1_, rep2 = rep2_, rep3 = rep3_;
  size_t pos = *pos_io;
  Stop stop = Stop::Limit;

  while (pos < limit) {
    const size_t dict_pos = pos - dict_start;
    const unsigned pos_state = static_cast<unsigned>(dict_pos & pos_mask);

    if (!rc.bit(probs + kIsMatch + (state << 4) + pos_state)) {
      // At a dictionary start the previous byte counts as 0, so the literal context never reads
      // before dict_start.
      const unsigned prev = dict_pos ? dst[pos - 1] : 0;
      // The coder index combines the low lp position bits with the top lc bits of the previous
      // byte. For lc=3, lp=0 and prev=0xA5, that is 0xA5>>5 = coder 5.
      Prob* lit = probs + kLiteral +
                  kLiteralCoderSize * ((static_cast<unsigned>(dict_pos & lit_pos_mask) << lc) + (prev >> (8 - lc)));
      unsigned symbol = 1;
      if (state < 7) {
        do symbol = (symbol << 1) | rc.bit_select(lit + symbol);
        while (symbol < 0x100);
      } else {
        // Matched literal: follow the byte at rep0 while the bits agree.
        if (rep0 >= dict_pos) throw Error(corrupt);  // only after an LZMA2 dictionary reset
        unsigned match_byte = dst[pos - rep0 - 1];
        unsigned offs = 0x100;
        do {
          match_byte <<= 1;
          const unsigned match_bit = match_byte & offs;
          const unsigned b = rc.bit_select(lit + offs + match_bit + symbol);
          symbol = (symbol << 1) | b;
          // offs stays set while each decoded bit equals the match bit and becomes 0 at the first
          // mismatch. After that, the plain literal probabilities are used.
          offs &= ~(match_bit ^ (0u - b));
        } while (symbol < 0x100);
      }
      dst[pos++] = static_cast<uint8_t>(symbol);
      state = next_state_literal(state);
      continue;
    }

    unsigned len;
    if (!rc.bit(probs + kIsRep + state)) {
      rep3 = rep2;
      rep2 = rep1;
      rep1 = rep0;
      len = length(rc, probs + kLenCoder, pos_state);
      state = state < 7 ? 7 : 10;
      const unsigned len_state = len < 3 ? len : 3;
      const unsigned slot = rc.tree_select(probs + kPosSlot + len_state * 64, 6);
      if (slot < 4) {
        rep0 = slot;
      } else {
        const unsigned direct_bits = (slot >> 1) - 1;
        // For slot 9: direct_bits=3 and the base is 3<<3=24, so the distance is 24 to 31.
        uint32_t dist = (2u | (slot & 1)) << direct_bits;
        if (slot < kEndPosModelIndex) {
          dist += rc.reverse_tree(probs + kSpecPos + dist - slot, direct_bits);
        } else {
          dist += rc.direct(direct_bits - kAlignBits) << kAlignBits;
          dist += rc.reverse_tree(probs + kAlign - 1, kAlignBits);
          if (dist == 0xFFFFFFFFu) {
            stop = Stop::EndMarker;
            break;
          }
        }
        rep0 = dist;
      }
    } else {
      if (!rc.bit(probs + kIsRepG0 + state)) {
        if (!rc.bit(probs + kIsRep0Long + (state << 4) + pos_state)) {
          // Short rep: one byte from rep0.
          if (rep0 >= dict_pos) throw Error(corrupt);
          dst[pos] = dst[pos - rep0 - 1];
          ++pos;
          state = state < 7 ? 9 : 11;
          continue;
        }
      } else {
        uint32_t dist;
        if (!rc.bit(probs + kIsRepG1 + state)) {
          dist = rep1;
        } else {
          if (!rc.bit(probs + kIsRepG2 + state)) {
            dist = rep2;
          } else {
            dist = rep3;
            rep3 = rep2;
          }
          rep2 = rep1;
        }
        rep1 = rep0;
        rep0 = dist;
      }
      len = length(rc, probs + kRepLenCoder, pos_state);
      state = state < 7 ? 8 : 11;
    }

    len += kMatchMinLen;
    // Every match must point inside the bytes decoded since dict_start.
    if (rep0 >= dict_pos) throw Error(corrupt);
    // Raw LZMA passes true so the last match is cut at the output end; an LZMA2 chunk must end
    // exactly at its size.
    if (len > limit - pos) {
      if (!truncate_at_limit) throw Error(corrupt);
      len = static_cast<unsigned>(limit - pos);
    }
    uint8_t* d = dst + pos;
    const uint8_t* s = d - rep0 - 1;
    pos += len;
    // With rep0 >= 7 the source lies at least 8 bytes behind, so each 8-byte copy never overlaps
    // itself. Later copies reread bytes written by earlier ones, repeating short patterns just as
    // the byte loop does.
    if (rep0 >= 7 && limit - pos >= 8) {
      // Eight bytes at a time; the overshoot stays below `limit` and is
      // overwritten by the next symbols.
      for (unsigned i = 0; i < len; i += 8) std::memcpy(d + i, s + i, 8);
    } else {
      // The byte loop copes with any overlap; rep0=0 repeats one byte len times.
      for (unsigned i = 0; i < len; ++i) d[i] = s[i];
    }
  }

  // The state is stored back so that an LZMA2 chunk without a state reset carries on from here.
  state_ = state;
  rep0_ = rep0;
  rep1_ = rep1;
  rep2_ = rep2;
  rep3_ = rep3;
  *pos_io = pos;
  return stop;
}

}  // namespace gc::decomp::lzma
