/*
 * Compresses a buffer with libbz2 in one call and aborts the process on any error.
 */
#include "tests/support/ref/bzip2_ref.h"

#include <bzlib.h>

#include <cstdio>
#include <cstdlib>

namespace tl::test {

std::vector<uint8_t> libbz2_compress(const uint8_t* data, size_t size, int level) {
  // The output buffer allows the input size plus 2% plus 1024 bytes, then shrinks to the stream's
  // real length.
  std::vector<uint8_t> out(size + size / 50 + 1024);
  unsigned out_len = static_cast<unsigned>(out.size());
  const int ret = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &out_len,
                                           const_cast<char*>(reinterpret_cast<const char*>(data)),
                                           static_cast<unsigned>(size), level, 0, 0);
  if (ret != BZ_OK) {
    std::fprintf(stderr, "BZ2_bzBuffToBuffCompress failed: %d\n", ret);
    std::abort();
  }
  out.resize(out_len);
  return out;
}

}  // namespace tl::test
