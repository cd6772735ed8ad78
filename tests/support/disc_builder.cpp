#include "tests/support/disc_builder.h"

namespace tl::test {

DiscSpec standard_disc() { return {}; }
DiscSpec small_disc() { return {}; }
DiscLayout layout_disc(const DiscSpec&) { return {}; }
std::vector<uint8_t> build_disc_bytes(const DiscSpec&) { return {}; }
bool write_disc(const DiscSpec&, const std::string&) { return false; }
bool write_bytes(const std::string&, const std::vector<uint8_t>&) { return false; }
std::vector<uint8_t> pattern_bytes(size_t size, uint32_t) { return std::vector<uint8_t>(size); }

}  // namespace tl::test
