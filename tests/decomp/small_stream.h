// Shared by the decoder tests built around one small stream of known text
// and hand-made or mutated variants of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tl::test {

// What the small streams decode to: "abracadabra " eight times.
inline std::string abracadabra_text() {
  std::string s;
  for (int i = 0; i < 8; ++i) s += "abracadabra ";
  return s;
}

inline std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// `stream` with one bit inverted; bits count from the first byte's top bit.
inline std::vector<uint8_t> with_bit_flipped(std::vector<uint8_t> stream, size_t bit) {
  stream[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
  return stream;
}

}  // namespace tl::test
