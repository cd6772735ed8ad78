/*
 * Expands an RVZ packed chunk record by record until out_length bytes are filled. Each record
 * starts with a big-endian word whose top bit marks junk and whose low 31 bits give the output
 * length. A junk record is followed by a 68-byte seed, and any other record by its stored bytes.
 */
#include "disc/rvz_pack.h"

#include <cstring>

#include "disc/bytes.h"
#include "disc/junk.h"

namespace gc {

bool rvz_unpack(const uint8_t* packed, size_t packed_length, uint64_t disc_offset, uint8_t* out, size_t out_length,
                std::string& error) {
  size_t in = 0;
  size_t done = 0;
  while (done < out_length) {
    // in only advances after a check, so it never exceeds packed_length and this subtraction
    // cannot wrap.
    if (packed_length - in < 4) {
      error = "packed data truncated";
      return false;
    }
    const uint32_t word = load_be32(packed + in);
    const bool junk = (word & 0x80000000u) != 0;
    const size_t length = word & 0x7FFFFFFFu;
    in += 4;
    if (length > out_length - done) {
      error = "packed run too long";
      return false;
    }
    if (junk) {
      if (packed_length - in < JunkGenerator::kSeedBytes) {
        error = "junk seed truncated";
        return false;
      }
      // The absolute offset lets the stream resume mid-block: a run 0x100 bytes into a 0x8000
      // block skips 0x100 bytes first.
      if (length) generate_junk(packed + in, disc_offset + done, out + done, length);
      in += JunkGenerator::kSeedBytes;
    } else {
      if (packed_length - in < length) {
        error = "packed data truncated";
        return false;
      }
      if (length) std::memcpy(out + done, packed + in, length);
      in += length;
    }
    done += length;
  }
  return true;
}

}  // namespace gc
