// RVZ packed chunks: a run of records that are either stored bytes or a junk
// seed standing for bytes the reader regenerates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gc {

// Expands `packed` into exactly `out_length` bytes; `disc_offset` is where the
// chunk starts on the disc (junk depends on the absolute position). On failure
// returns false with a lower-case message in `error`.
bool rvz_unpack(const uint8_t* packed, size_t packed_length, uint64_t disc_offset, uint8_t* out, size_t out_length,
                std::string& error);

}  // namespace gc
