#include "tests/support/dol_builder.h"

namespace tl::test {

std::vector<uint8_t> build_dol(const DolSpec&) { return std::vector<uint8_t>(256); }
DolSpec standard_dol_spec() { return {}; }
std::vector<uint8_t> standard_dol() { return build_dol(standard_dol_spec()); }
std::vector<uint8_t> be_words(const std::vector<uint32_t>&) { return {}; }

}  // namespace tl::test
