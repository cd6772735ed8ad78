// SHA-256 context, the portable block function, the choice of block function
// and the whole-file digest.
#include "launcher/builder/sha256.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "disc/bytes.h"
#include "disc/sha1.h"
#include "launcher/builder/sha256_internal.h"
#include "platform/platform.h"

namespace builder {
namespace sha256_internal {

// Both block functions read these; the x86 path fetches four at a time with an aligned 16-byte
// load at kRoundConstants + 4*g, so the alignment here is required, not cosmetic.
alignas(64) const uint32_t kRoundConstants[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u, 0xab1c5ed5u,
    0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu, 0x9bdc06a7u, 0xc19bf174u,
    0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu, 0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau,
    0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u, 0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u,
    0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu, 0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u,
    0xa2bfe8a1u, 0xa81a664bu, 0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u,
    0x19a4c116u, 0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u, 0xc67178f2u,
};

namespace {

// Read only when a context is constructed, so switching it affects later contexts only; one
// already made keeps the blocks_ it chose.
std::atomic<bool> g_force_portable{false};

// Every use passes n between 2 and 25, so neither shift reaches 32, which would be undefined.
inline uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

Sha256::BlockFn selected_blocks() {
  // The processor is queried once, under the thread-safe initialization of a function-local
  // static.
  static const Sha256::BlockFn chosen = [] {
    Sha256::BlockFn fast = accelerated();
    return fast ? fast : &blocks_portable;
  }();
  // The flag is checked on each call, so tests can switch between paths as often as they like.
  return g_force_portable.load(std::memory_order_relaxed) ? &blocks_portable : chosen;
}

}  // namespace

void force_portable(bool on) { g_force_portable.store(on, std::memory_order_relaxed); }

// Rounds 0-15 take message words straight from the block; later rounds expand
// the schedule in a 16-word ring. The eight working variables rotate by
// renaming: each round writes d and h, and the next round sees them shifted.
#define TL_SHA256_S0(x) (rotr(x, 2) ^ rotr(x, 13) ^ rotr(x, 22))
#define TL_SHA256_S1(x) (rotr(x, 6) ^ rotr(x, 11) ^ rotr(x, 25))
#define TL_SHA256_s0(x) (rotr(x, 7) ^ rotr(x, 18) ^ ((x) >> 3))
#define TL_SHA256_s1(x) (rotr(x, 17) ^ rotr(x, 19) ^ ((x) >> 10))
// g ^ (e & (f ^ g)) gives the same bits as (e & f) ^ (~e & g) with one operation fewer; MAJ is
// likewise a shorter form of the majority of a, b and c.
#define TL_SHA256_CH(e, f, g) ((g) ^ ((e) & ((f) ^ (g))))
#define TL_SHA256_MAJ(a, b, c) (((a) & (b)) | ((c) & ((a) | (b))))
// When W(t) runs, w[t & 15] still holds word t-16, and the indices t+14, t+9 and t+1 modulo 16
// hold words t-2, t-7 and t-15; for t = 16 this is w[0] += s1(w[14]) + w[9] + s0(w[1]).
#define TL_SHA256_W(t)                                                                          \
  (w[(t) & 15] += TL_SHA256_s1(w[((t) + 14) & 15]) + w[((t) + 9) & 15] + TL_SHA256_s0(w[((t) + 1) & 15]))
#define TL_SHA256_ROUND(a, b, c, d, e, f, g, h, t, wt)                               \
  do {                                                                               \
    const uint32_t t1 = h + TL_SHA256_S1(e) + TL_SHA256_CH(e, f, g) + kRoundConstants[t] + (wt); \
    d += t1;                                                                         \
    h = t1 + TL_SHA256_S0(a) + TL_SHA256_MAJ(a, b, c);                               \
  } while (0)
// After eight rounds the renaming has come full circle, so each group starts again with a as the
// first variable.
#define TL_SHA256_EIGHT(t, W)                              \
  TL_SHA256_ROUND(a, b, c, d, e, f, g, h, (t), W(t));      \
  TL_SHA256_ROUND(h, a, b, c, d, e, f, g, (t) + 1, W((t) + 1)); \
  TL_SHA256_ROUND(g, h, a, b, c, d, e, f, (t) + 2, W((t) + 2)); \
  TL_SHA256_ROUND(f, g, h, a, b, c, d, e, (t) + 3, W((t) + 3)); \
  TL_SHA256_ROUND(e, f, g, h, a, b, c, d, (t) + 4, W((t) + 4)); \
  TL_SHA256_ROUND(d, e, f, g, h, a, b, c, (t) + 5, W((t) + 5)); \
  TL_SHA256_ROUND(c, d, e, f, g, h, a, b, (t) + 6, W((t) + 6)); \
  TL_SHA256_ROUND(b, c, d, e, f, g, h, a, (t) + 7, W((t) + 7))
#define TL_SHA256_LOAD(t) w[t]

// `blocks` must hold count * 64 bytes; a count of zero leaves `state` untouched.
void blocks_portable(uint32_t state[8], const uint8_t* blocks, size_t count) {
  for (; count > 0; --count, blocks += 64) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = gc::load_be32(blocks + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    TL_SHA256_EIGHT(0, TL_SHA256_LOAD);
    TL_SHA256_EIGHT(8, TL_SHA256_LOAD);
    TL_SHA256_EIGHT(16, TL_SHA256_W);
    TL_SHA256_EIGHT(24, TL_SHA256_W);
    TL_SHA256_EIGHT(32, TL_SHA256_W);
    TL_SHA256_EIGHT(40, TL_SHA256_W);
    TL_SHA256_EIGHT(48, TL_SHA256_W);
    TL_SHA256_EIGHT(56, TL_SHA256_W);
    // The feed-forward: each block's result is added to the chaining words, not stored over them.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
  }
}

}  // namespace sha256_internal

// blocks_ is fixed here for the context's whole life; h_ starts at the standard's initial hash
// values.
Sha256::Sha256()
    : blocks_(sha256_internal::selected_blocks()),
      h_{0x6a09e667u, 0xbb67ae85u, 0x3c6ef372u, 0xa54ff53au, 0x510e527fu, 0x9b05688cu, 0x1f83d9abu, 0x5be0cd19u} {}

void Sha256::update(const void* data, size_t length) {
  if (length == 0) return;  // data may be null then
  const uint8_t* in = static_cast<const uint8_t*>(data);
  total_ += length;
  // A partial block is filled first. With used_ = 60 and length = 10, four bytes complete it, it
  // is hashed, and the remaining six fall through to the tail.
  if (used_ > 0) {
    const size_t take = std::min(length, sizeof(block_) - used_);
    std::memcpy(block_ + used_, in, take);
    used_ += take;
    in += take;
    length -= take;
    if (used_ < sizeof(block_)) return;
    blocks_(h_, block_, 1);
    used_ = 0;
  }
  // Whole blocks are hashed straight from the caller's buffer, with no copy.
  if (length >= 64) {
    const size_t whole = length / 64;
    blocks_(h_, in, whole);
    in += whole * 64;
    length -= whole * 64;
  }
  // used_ is zero here, since either it already was or the partial block was just flushed.
  if (length > 0) {
    std::memcpy(block_, in, length);
    used_ = length;
  }
}

Sha256Digest Sha256::finish() {
  // Wraps modulo 2^64, which is the length the padding encodes.
  const uint64_t bits = total_ * 8;
  block_[used_++] = 0x80;
  // The 8-byte length needs bytes 56 to 63. With used_ = 60 the 0x80 makes 61, so this block is
  // padded and hashed and the length goes into an extra all-zero block. With used_ = 55 it becomes
  // 56 and the memset below writes nothing.
  if (used_ > 56) {
    std::memset(block_ + used_, 0, sizeof(block_) - used_);
    blocks_(h_, block_, 1);
    used_ = 0;
  }
  std::memset(block_ + used_, 0, 56 - used_);
  gc::store_be64(block_ + 56, bits);
  blocks_(h_, block_, 1);
  used_ = 0;

  Sha256Digest digest;
  for (int i = 0; i < 8; ++i) gc::store_be32(digest.data() + 4 * i, h_[i]);
  return digest;
}

std::string sha256_file_hex(const std::string& path, std::string& error) {
  std::FILE* file = platform::open_file(path, "rb");
  if (!file) {
    error = "cannot read " + path;
    return std::string();
  }
  // One mebibyte per read, on the heap rather than the stack.
  constexpr size_t kChunk = 1024 * 1024;
  const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kChunk]);
  Sha256 sha;
  // fread returns 0 at both end of file and error; ferror below tells the two apart.
  for (size_t got; (got = std::fread(buffer.get(), 1, kChunk, file)) > 0;) sha.update(buffer.get(), got);
  // A read error is no end of the file: a digest of part of it would look
  // like a damaged download.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    error = "cannot read " + path;
    return std::string();
  }
  const Sha256Digest digest = sha.finish();
  return gc::to_hex(digest.data(), digest.size());
}

// For callers that need only the digest text; the error message is dropped.
std::string sha256_file_hex(const std::string& path) {
  std::string ignored;
  return sha256_file_hex(path, ignored);
}

}  // namespace builder
