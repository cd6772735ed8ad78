// CRC-32 of zip: slicing-by-16 tables built once, and the choice between them
// and the carry-less multiply path.
#include "launcher/builder/crc32.h"

#include "disc/bytes.h"
#include "launcher/builder/crc32_internal.h"

namespace builder {
namespace crc32_internal {
namespace {

// Table k gives the effect of a byte followed by k zero bytes; table 0 is the
// classic byte-at-a-time table. Built once, on first use (a function-local
// static, so concurrent first calls are safe).
struct Tables {
  uint32_t t[16][256];
  Tables() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
      t[0][i] = c;
    }
    for (int k = 1; k < 16; ++k) {
      for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    }
  }
};

const Tables& tables() {
  static const Tables instance;
  return instance;
}

}  // namespace

uint32_t register_bytewise(uint32_t reg, const uint8_t* data, size_t length) {
  const uint32_t(&t0)[256] = tables().t[0];
  for (size_t i = 0; i < length; ++i) reg = t0[(reg ^ data[i]) & 0xFF] ^ (reg >> 8);
  return reg;
}

uint32_t update_portable(uint32_t crc, const uint8_t* data, size_t length) {
  const auto& t = tables().t;
  uint32_t reg = ~crc;
  for (; length >= 16; data += 16, length -= 16) {
    const uint32_t a = gc::load_le32(data) ^ reg;
    const uint32_t b = gc::load_le32(data + 4);
    const uint32_t c = gc::load_le32(data + 8);
    const uint32_t d = gc::load_le32(data + 12);
    reg = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
          t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^  //
          t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^    //
          t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
  }
  return ~register_bytewise(reg, data, length);
}

}  // namespace crc32_internal

uint32_t crc32_update(uint32_t crc, const void* data, size_t length) {
  if (length == 0) return crc;  // data may be null then
  static const crc32_internal::UpdateFn chosen = [] {
    crc32_internal::UpdateFn fast = crc32_internal::accelerated();
    return fast ? fast : &crc32_internal::update_portable;
  }();
  return chosen(crc, static_cast<const uint8_t*>(data), length);
}

}  // namespace builder
