// The system's own decompressors. Each decodes a whole stream into a buffer of
// known size: true means exactly dst_len bytes were written; on failure the
// message goes to *error when error is not null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace gc::decomp {

bool deflate_decode(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len, bool zlib_header,
                    std::string* error);
// Raw Deflate of any size with bounded memory: the compressed input is
// pulled from `source` in pieces (it returns how many bytes it put into the
// buffer, 0 once the input has ended), the output is handed to `sink` in
// pieces of at most 1 MiB. Exactly dst_len bytes must come out, with the
// messages of deflate_decode; a sink that returns false stops the decoding
// with "deflate: output refused".
bool deflate_decode_stream(const std::function<size_t(uint8_t* buffer, size_t capacity)>& source, uint64_t dst_len,
                           const std::function<bool(const uint8_t* data, size_t size)>& sink, std::string* error);
bool lzma_decode(const uint8_t* properties, const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len,
                 std::string* error);
bool lzma2_decode(uint8_t dictionary_byte, const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len,
                  std::string* error);
bool bzip2_decode(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len, std::string* error);
bool zstd_decode(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len, std::string* error);

}  // namespace gc::decomp
