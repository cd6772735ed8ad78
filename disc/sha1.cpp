// SHA-1 context, the portable block function and the choice of block function.
#include "disc/sha1.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "disc/bytes.h"
#include "disc/sha1_internal.h"

namespace gc {
namespace sha1_internal {
namespace {

// When set, selected_blocks returns the portable function even if an accelerated one exists.
// Relaxed order suffices because nothing else is synchronised through this flag.
std::atomic<bool> g_force_portable{false};

// n is only ever 1, 5 or 30 here, so neither shift reaches 32.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

Sha1::BlockFn selected_blocks() {
  // The accelerated probe runs once, on first use, and a null result falls back to the portable
  // function.
  static const Sha1::BlockFn chosen = [] {
    Sha1::BlockFn fast = accelerated();
    return fast ? fast : &blocks_portable;
  }();
  return g_force_portable.load(std::memory_order_relaxed) ? &blocks_portable : chosen;
}

}  // namespace

void force_portable(bool on) { g_force_portable.store(on, std::memory_order_relaxed); }

// Rounds 0-15 take message words straight from the block; later rounds expand
// the schedule in a 16-word ring.
#define TL_SHA1_W(t) \
  (w[(t) & 15] = rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t) & 15], 1))
// Each round adds into e and rotates b. Instead of shifting five variables per round, callers pass
// them in a rotated order, so after five rounds the names line up again.
#define TL_SHA1_ROUND(a, b, c, d, e, f, k, wt) \
  do {                                         \
    e += rotl(a, 5) + (f) + (k) + (wt);        \
    b = rotl(b, 30);                           \
  } while (0)
#define TL_SHA1_F1(b, c, d) (d ^ (b & (c ^ d)))
#define TL_SHA1_F2(b, c, d) (b ^ c ^ d)
#define TL_SHA1_F3(b, c, d) ((b & c) | (d & (b | c)))

#define TL_SHA1_FIVE(t, F, K, W)                          \
  TL_SHA1_ROUND(a, b, c, d, e, F(b, c, d), K, W(t));      \
  TL_SHA1_ROUND(e, a, b, c, d, F(a, b, c), K, W(t + 1));  \
  TL_SHA1_ROUND(d, e, a, b, c, F(e, a, b), K, W(t + 2));  \
  TL_SHA1_ROUND(c, d, e, a, b, F(d, e, a), K, W(t + 3));  \
  TL_SHA1_ROUND(b, c, d, e, a, F(c, d, e), K, W(t + 4))
#define TL_SHA1_LOAD(t) w[t]

void blocks_portable(uint32_t state[5], const uint8_t* blocks, size_t count) {
  for (; count > 0; --count, blocks += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = load_be32(blocks + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    TL_SHA1_FIVE(0, TL_SHA1_F1, 0x5A827999u, TL_SHA1_LOAD);
    TL_SHA1_FIVE(5, TL_SHA1_F1, 0x5A827999u, TL_SHA1_LOAD);
    TL_SHA1_FIVE(10, TL_SHA1_F1, 0x5A827999u, TL_SHA1_LOAD);
    // Rounds 0-15 use the loaded words as they are; from round 16 each word is rewritten in the
    // 16-word ring.
    TL_SHA1_ROUND(a, b, c, d, e, TL_SHA1_F1(b, c, d), 0x5A827999u, w[15]);
    TL_SHA1_ROUND(e, a, b, c, d, TL_SHA1_F1(a, b, c), 0x5A827999u, TL_SHA1_W(16));
    TL_SHA1_ROUND(d, e, a, b, c, TL_SHA1_F1(e, a, b), 0x5A827999u, TL_SHA1_W(17));
    TL_SHA1_ROUND(c, d, e, a, b, TL_SHA1_F1(d, e, a), 0x5A827999u, TL_SHA1_W(18));
    TL_SHA1_ROUND(b, c, d, e, a, TL_SHA1_F1(c, d, e), 0x5A827999u, TL_SHA1_W(19));
    TL_SHA1_FIVE(20, TL_SHA1_F2, 0x6ED9EBA1u, TL_SHA1_W);
    TL_SHA1_FIVE(25, TL_SHA1_F2, 0x6ED9EBA1u, TL_SHA1_W);
    TL_SHA1_FIVE(30, TL_SHA1_F2, 0x6ED9EBA1u, TL_SHA1_W);
    TL_SHA1_FIVE(35, TL_SHA1_F2, 0x6ED9EBA1u, TL_SHA1_W);
    TL_SHA1_FIVE(40, TL_SHA1_F3, 0x8F1BBCDCu, TL_SHA1_W);
    TL_SHA1_FIVE(45, TL_SHA1_F3, 0x8F1BBCDCu, TL_SHA1_W);
    TL_SHA1_FIVE(50, TL_SHA1_F3, 0x8F1BBCDCu, TL_SHA1_W);
    TL_SHA1_FIVE(55, TL_SHA1_F3, 0x8F1BBCDCu, TL_SHA1_W);
    TL_SHA1_FIVE(60, TL_SHA1_F2, 0xCA62C1D6u, TL_SHA1_W);
    TL_SHA1_FIVE(65, TL_SHA1_F2, 0xCA62C1D6u, TL_SHA1_W);
    TL_SHA1_FIVE(70, TL_SHA1_F2, 0xCA62C1D6u, TL_SHA1_W);
    TL_SHA1_FIVE(75, TL_SHA1_F2, 0xCA62C1D6u, TL_SHA1_W);
    // Adds the block's working values into the chaining state, which carries over to the next
    // block.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

}  // namespace sha1_internal

// The block function is captured at construction, so force_portable affects only contexts created
// afterwards. The five words are the SHA-1 initial values.
Sha1::Sha1()
    : blocks_(sha1_internal::selected_blocks()),
      state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void Sha1::update(const void* data, size_t length) {
  if (length == 0) return;  // data may be null then
  const uint8_t* in = static_cast<const uint8_t*>(data);
  total_ += length;
  // A partial block left by an earlier call is completed first. For example, with 10 bytes
  // buffered and 200 passed, 54 complete the block, 128 go through as two whole blocks, and 18
  // stay buffered.
  if (buffered_ > 0) {
    size_t take = std::min(length, sizeof(buffer_) - buffered_);
    std::memcpy(buffer_ + buffered_, in, take);
    buffered_ += take;
    in += take;
    length -= take;
    // The input could not complete the block, so the bytes stay held for the next call.
    if (buffered_ < sizeof(buffer_)) return;
    blocks_(state_, buffer_, 1);
    buffered_ = 0;
  }
  // Whole blocks are hashed straight from the caller's memory, without a copy.
  if (length >= 64) {
    size_t whole = length / 64;
    blocks_(state_, in, whole);
    in += whole * 64;
    length -= whole * 64;
  }
  if (length > 0) {
    std::memcpy(buffer_, in, length);
    buffered_ = length;
  }
}

Sha1Digest Sha1::finish() {
  uint64_t bits = total_ * 8;
  // buffered_ is always below 64 here, because update processes any full buffer, so the 0x80
  // marker fits.
  buffer_[buffered_++] = 0x80;
  // Past 56 bytes there is no room for the 8-byte length. For example, 60 buffered bytes plus the
  // marker make 61, so that block is zero-filled and hashed, and the length goes into a further
  // block of zeros. With 55 bytes the marker makes 56 and the length still fits.
  if (buffered_ > 56) {
    std::memset(buffer_ + buffered_, 0, sizeof(buffer_) - buffered_);
    blocks_(state_, buffer_, 1);
    buffered_ = 0;
  }
  std::memset(buffer_ + buffered_, 0, 56 - buffered_);
  store_be32(buffer_ + 56, static_cast<uint32_t>(bits >> 32));
  store_be32(buffer_ + 60, static_cast<uint32_t>(bits));
  blocks_(state_, buffer_, 1);
  // state_ and total_ are left unchanged, so a second finish would not give the same digest.
  buffered_ = 0;

  Sha1Digest digest;
  for (int i = 0; i < 5; ++i) store_be32(digest.data() + 4 * i, state_[i]);
  return digest;
}

// Each byte becomes two digits, so 0x0F gives "0f" and the text is twice the input length.
std::string to_hex(const uint8_t* bytes, size_t length) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(length * 2);
  for (size_t i = 0; i < length; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

std::string to_hex(const Sha1Digest& digest) { return to_hex(digest.data(), digest.size()); }

}  // namespace gc
