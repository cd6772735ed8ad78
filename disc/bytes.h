// Byte-order helpers shared by every reader and parser. GameCube structures and
// WIA/RVZ headers are big-endian; CISO, GCZ and zip headers little-endian.
#pragma once

#include <cstdint>
#include <cstring>

namespace gc {

// Builds the value by shifts, so it depends on neither host byte order nor alignment; bytes 0x12
// 0x34 give 0x1234.
inline uint16_t load_be16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

// memcpy loads the bytes from any alignment; on a little-endian host the swap then gives the
// big-endian value, so 12 34 56 78 reads as 0x12345678.
inline uint32_t load_be32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

inline uint64_t load_be64(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return __builtin_bswap64(v);
}

// Low byte first: bytes 0x34 0x12 give 0x1234, whatever the host order.
inline uint16_t load_le16(const void* p) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// A plain copy, which is the little-endian value on a little-endian host.
inline uint32_t load_le32(const void* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint64_t load_le64(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// Writes the high byte first, the inverse of load_be16.
inline void store_be16(void* p, uint16_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v >> 8);
  b[1] = static_cast<uint8_t>(v);
}

inline void store_be32(void* p, uint32_t v) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

inline void store_be64(void* p, uint64_t v) {
  v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

inline void store_le16(void* p, uint16_t v) {
  uint8_t* b = static_cast<uint8_t*>(p);
  b[0] = static_cast<uint8_t>(v);
  b[1] = static_cast<uint8_t>(v >> 8);
}

inline void store_le32(void* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void store_le64(void* p, uint64_t v) { std::memcpy(p, &v, 8); }

}  // namespace gc
