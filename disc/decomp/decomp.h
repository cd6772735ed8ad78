// The system's own decompressors. Each decodes a whole stream into a buffer of
// known size: true means exactly dst_len bytes were written; on failure the
// message goes to *error when error is not null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gc::decomp {

bool deflate_decode(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len, bool zlib_header,
                    std::string* error);
bool lzma_decode(const uint8_t* properties, const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len,
                 std::string* error);
bool lzma2_decode(uint8_t dictionary_byte, const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len,
                  std::string* error);
bool bzip2_decode(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len, std::string* error);
bool zstd_decode(const uint8_t* src, size_t src_len, uint8_t* dst, size_t dst_len, std::string* error);

}  // namespace gc::decomp
