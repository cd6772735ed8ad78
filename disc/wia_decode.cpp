/*
 * Turns the stored bytes of a WIA or RVZ table or group into exactly the requested number of
 * output bytes, choosing the decoder by method number: a plain copy, the purge segment format
 * decoded here, or the bzip2, LZMA, LZMA2 and zstd decoders. Every path reports failure as a false
 * result with a message in the error string.
 */
#include "disc/wia_decode.h"

#include <cstring>

#include "disc/bytes.h"
#include "disc/decomp/decomp.h"

namespace gc {
namespace {

// Purge: segments of (output offset, length, bytes) over a zero-filled
// output, then a SHA-1 of 20 bytes that is not checked.
bool purge_decode(const uint8_t* stored, size_t stored_length, uint8_t* out, size_t out_length, std::string& error) {
  constexpr size_t kHashBytes = 20;
  if (stored_length < kHashBytes) {
    error = "purge data too short";
    return false;
  }
  std::memset(out, 0, out_length);
  const size_t end = stored_length - kHashBytes;
  size_t in = 0;
  while (in < end) {
    if (end - in < 8) {
      error = "purge segment header truncated";
      return false;
    }
    // Widened to 64 bits so the range checks below cannot overflow.
    const uint64_t offset = load_be32(stored + in);
    const uint64_t length = load_be32(stored + in + 4);
    in += 8;
    // Each test subtracts only quantities already known to be smaller, so none of them can wrap.
    if (length > end - in || offset > out_length || length > out_length - offset) {
      error = "purge segment out of range";
      return false;
    }
    if (length) std::memcpy(out + offset, stored + in, length);
    in += length;
  }
  return true;
}

}  // namespace

const char* wia_method_name(uint32_t method) {
  switch (method) {
    case kWiaNone: return "no compression";
    case kWiaPurge: return "purge";
    case kWiaBzip2: return "bzip2";
    case kWiaLzma: return "LZMA";
    case kWiaLzma2: return "LZMA2";
    case kWiaZstd: return "zstd";
    default: return "?";
  }
}

bool wia_decompress(uint32_t method, const uint8_t* compressor_data, size_t compressor_data_length,
                    const uint8_t* stored, size_t stored_length, uint8_t* out, size_t out_length, std::string& error) {
  switch (method) {
    case kWiaNone:
      // Only out_length bytes are copied; extra stored bytes are ignored.
      if (stored_length < out_length) {
        error = "stored data too short";
        return false;
      }
      if (out_length) std::memcpy(out, stored, out_length);
      return true;
    case kWiaPurge: return purge_decode(stored, stored_length, out, out_length, error);
    case kWiaBzip2: return decomp::bzip2_decode(stored, stored_length, out, out_length, &error);
    case kWiaLzma:
      // LZMA needs five property bytes from the header's compressor data; LZMA2 needs only its
      // first byte.
      if (compressor_data_length < 5) {
        error = "missing LZMA properties";
        return false;
      }
      return decomp::lzma_decode(compressor_data, stored, stored_length, out, out_length, &error);
    case kWiaLzma2:
      if (compressor_data_length < 1) {
        error = "missing LZMA2 properties";
        return false;
      }
      return decomp::lzma2_decode(compressor_data[0], stored, stored_length, out, out_length, &error);
    case kWiaZstd: return decomp::zstd_decode(stored, stored_length, out, out_length, &error);
    default: error = "unknown compression method"; return false;
  }
}

}  // namespace gc
