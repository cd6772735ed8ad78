/*
 * Checks UTF-8 by walking the bytes: a byte below 0x80 passes alone, and any higher byte must
 * begin a complete sequence that sequence_length accepts. is_openable_path applies this check only
 * on Windows. display_path walks the same way but escapes each byte that starts no valid sequence,
 * and each control byte, instead of rejecting the text.
 */
#include "platform/path_text.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The length of the well-formed UTF-8 sequence at `text[i]`, which starts
// with a byte of 0x80 or above; 0 when it is not one.
size_t sequence_length(std::string_view text, size_t i) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  const unsigned char c = s[i];
  size_t len;
  uint32_t cp;
  // The lead byte's top bits give the length and its low bits the first payload bits; continuation
  // bytes (0x80-0xBF) and bytes from 0xF8 up reach the final else and fail.
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text fails.
  if (n - i < len) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  static const uint32_t min_for_len[5] = {0, 0, 0x80, 0x800, 0x10000};
  // Rejects overlong forms, values past U+10FFFF and surrogates: C0 80 decodes to 0, below the
  // 0x80 minimum for two bytes, so it fails.
  if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const size_t len = sequence_length(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

bool is_openable_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
#ifdef _WIN32
  return is_valid_utf8(path);
#else
  return true;
#endif
}

std::string display_path(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string shown;
  shown.reserve(path.size());
  size_t i = 0;
  while (i < path.size()) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    const size_t len = c < 0x80 ? 1 : sequence_length(path, i);
    // A tab becomes \x09 and a stray 0xFF becomes \xFF; only that one byte is consumed, and
    // decoding resumes at the next byte.
    if (len == 0 || c < 0x20 || c == 0x7F) {
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0xF];
      ++i;
      continue;
    }
    shown.append(path.substr(i, len));
    i += len;
  }
  return shown;
}

}  // namespace platform
