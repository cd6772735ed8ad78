/*
 * Compresses a buffer with zlib in one deflate call and throws std::runtime_error if setup fails
 * or the stream does not finish.
 */
#include "tests/support/ref/deflate_ref.h"

#include <zlib.h>

#include <stdexcept>

namespace tl::test {

std::vector<uint8_t> zlib_deflate(const uint8_t* data, size_t size, int level, DeflateWrapper wrapper,
                                  int strategy) {
  z_stream stream{};
  // Negative window bits give a raw deflate stream, and 15 gives one with the zlib header and
  // Adler-32 trailer; both use a 32 KiB window.
  const int window_bits = wrapper == DeflateWrapper::Raw ? -15 : 15;
  if (deflateInit2(&stream, level, Z_DEFLATED, window_bits, 9, strategy) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  std::vector<uint8_t> out(deflateBound(&stream, static_cast<uLong>(size)) + 16);
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

}  // namespace tl::test
