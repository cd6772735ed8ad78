// Floating-point use of translated functions, read from their words in RAM.
#include "runtime/src/cpu/fp_use.h"

#include <unordered_map>

#include <ggfq/recomp_hooks.h>

namespace ggfq {

namespace {

// A function is looked at up to this many bytes.
constexpr uint32_t kScanLimit = 64 * 1024;

bool uses_fp(uint32_t word) {
  uint32_t primary = word >> 26;
  if (primary == 4 || (primary >= 48 && primary <= 57) || primary >= 59) return true;  // FP, paired, psq
  if (primary != 31) return false;
  switch ((word >> 1) & 0x3FF) {
    case 535: case 567: case 599: case 631:  // lfsx, lfsux, lfdx, lfdux
    case 663: case 695: case 727: case 759:  // stfsx, stfsux, stfdx, stfdux
    case 983:                                // stfiwx
      return true;
    default:
      return false;
  }
}

bool scan(uint32_t address) {
  const GGFQFuncEntry* entry = ggfq_find_function(address);
  if (entry == nullptr) return false;
  const GGFQFuncEntry* next = entry + 1;
  uint32_t end = next < g_ggfq_funcs + g_ggfq_func_count ? next->address : address + kScanLimit;
  if (end - address > kScanLimit) end = address + kScanLimit;
  for (uint32_t at = address; at < end; at += 4) {
    uint32_t offset;
    if (!ggfq_in_cached_ram(at, 4, offset) && ggfq_other_mirror(at, 4) == nullptr) break;
    if (uses_fp(mem_read32(at))) return true;
  }
  return false;
}

}  // namespace

bool function_uses_fp(uint32_t address) {
  static std::unordered_map<uint32_t, bool>* known = new std::unordered_map<uint32_t, bool>;
  auto found = known->find(address);
  if (found != known->end()) return found->second;
  bool uses = scan(address);
  (*known)[address] = uses;
  return uses;
}

}  // namespace ggfq
