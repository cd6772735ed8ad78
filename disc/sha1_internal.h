// Block functions behind gc::Sha1, exposed so tests can compare the portable
// and the accelerated path.
#pragma once

#include "disc/sha1.h"

namespace gc::sha1_internal {

void blocks_portable(uint32_t state[5], const uint8_t* blocks, size_t count);
// The x86 SHA-extension path, or null when this processor lacks it.
Sha1::BlockFn accelerated();
// While set, newly constructed Sha1 contexts use the portable path.
void force_portable(bool on);

}  // namespace gc::sha1_internal
