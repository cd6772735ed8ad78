// The LZMA decoding core shared by the raw LZMA and the LZMA2 decoders: range
// decoder, probability model and the literal/match loop. The caller's output
// buffer is the dictionary, so matches copy straight from bytes produced
// earlier in the same call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>

#include "disc/bytes.h"
#include "disc/decomp/error.h"

namespace gc::decomp::lzma {

using Prob = uint16_t;

constexpr unsigned kProbBits = 11;
constexpr Prob kProbInit = 1u << (kProbBits - 1);
constexpr unsigned kMoveBits = 5;
constexpr uint32_t kTopValue = 1u << 24;
constexpr unsigned kNumStates = 12;
constexpr unsigned kLiteralCoderSize = 0x300;
constexpr unsigned kMatchMinLen = 2;
constexpr unsigned kEndPosModelIndex = 14;
constexpr unsigned kAlignBits = 4;

// Offsets of each model inside one probability array.
constexpr unsigned kIsMatch = 0;                       // [state][pos_state]
constexpr unsigned kIsRep = kIsMatch + (kNumStates << 4);
constexpr unsigned kIsRepG0 = kIsRep + kNumStates;
constexpr unsigned kIsRepG1 = kIsRepG0 + kNumStates;
constexpr unsigned kIsRepG2 = kIsRepG1 + kNumStates;
constexpr unsigned kIsRep0Long = kIsRepG2 + kNumStates;  // [state][pos_state]
constexpr unsigned kPosSlot = kIsRep0Long + (kNumStates << 4);  // [4][64]
constexpr unsigned kSpecPos = kPosSlot + 4 * 64;  // trees are indexed from 1
constexpr unsigned kAlign = kSpecPos + 1 + 128 - kEndPosModelIndex;
// A length coder: choice, choice2, low[16][8], mid[16][8], high[256].
constexpr unsigned kLenChoice = 0;
constexpr unsigned kLenChoice2 = 1;
constexpr unsigned kLenLow = 2;
constexpr unsigned kLenMid = kLenLow + 16 * 8;
constexpr unsigned kLenHigh = kLenMid + 16 * 8;
constexpr unsigned kLenCoderSize = kLenHigh + 256;
constexpr unsigned kLenCoder = kAlign + (1u << kAlignBits);
constexpr unsigned kRepLenCoder = kLenCoder + kLenCoderSize;
constexpr unsigned kLiteral = kRepLenCoder + kLenCoderSize;

inline size_t probability_count(unsigned lc_plus_lp) {
  return kLiteral + (size_t{kLiteralCoderSize} << lc_plus_lp);
}

// Splits a properties byte (at most 224) into lc, lp and pb.
struct Properties {
  unsigned lc = 0, lp = 0, pb = 0;
  static Properties from_byte(unsigned byte) { return {byte % 9, (byte / 9) % 5, byte / 45}; }
};

enum class Stop { Limit, EndMarker };

class Decoder {
 public:
  // Sized once for the largest lc + lp this decoder will see.
  explicit Decoder(unsigned max_lc_plus_lp)
      : probs_(std::make_unique_for_overwrite<Prob[]>(probability_count(max_lc_plus_lp))) {}

  void set_properties(const Properties& p) { props_ = p; }

  // Fresh probabilities, state and repeat distances.
  void reset_state() {
    std::fill_n(probs_.get(), probability_count(props_.lc + props_.lp), kProbInit);
    state_ = 0;
    rep0_ = rep1_ = rep2_ = rep3_ = 0;
  }

  // Decodes the range-coded data in [in, in_end) into dst[*pos, limit).
  // Matches may reach back to dst[dict_start] and no further. Position
  // contexts count from dict_start. With truncate_at_limit, a match running
  // past `limit` is cut short there; otherwise it is corrupt data.
  Stop decode(const uint8_t* in, const uint8_t* in_end, uint8_t* dst, size_t dict_start, size_t* pos, size_t limit,
              bool truncate_at_limit, const char* corrupt);

 private:
  std::unique_ptr<Prob[]> probs_;  // set by reset_state before use
  Properties props_;
  unsigned state_ = 0;
  uint32_t rep0_ = 0, rep1_ = 0, rep2_ = 0, rep3_ = 0;
};

}  // namespace gc::decomp::lzma
