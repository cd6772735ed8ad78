// Block functions behind builder::Sha256, exposed so tests can compare the
// portable and the accelerated path.
#pragma once

#include "launcher/builder/sha256.h"

namespace builder::sha256_internal {

// The 64 round constants.
extern const uint32_t kRoundConstants[64];

void blocks_portable(uint32_t state[8], const uint8_t* blocks, size_t count);
// The x86 SHA-extension path, or null when this processor lacks it.
Sha256::BlockFn accelerated();
// While set, newly constructed Sha256 contexts use the portable path.
void force_portable(bool on);

}  // namespace builder::sha256_internal
