// The printf-like statement formats of the translation tables, checked
// against their arguments at compile time and written straight into the
// output: %s takes a text or a piece (text_pieces.h), %u an unsigned and %d a
// signed integer in decimal, %X an unsigned in upper-case hexadecimal, with
// an optional zero-padded width ("%02X", "%08X").
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "recomp/text_pieces.h"

namespace recomp {

enum class ArgKind { Text, Unsigned, Signed, Unusable };

template <typename T>
constexpr ArgKind arg_kind() {
  using U = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<U, bool>)
    return ArgKind::Unusable;
  else if constexpr (std::is_integral_v<U> && sizeof(U) <= 4)
    return std::is_unsigned_v<U> ? ArgKind::Unsigned : ArgKind::Signed;
  else if constexpr (TextPiece<U> || PlainText<U>)
    return ArgKind::Text;
  else
    return ArgKind::Unusable;
}

// Reached only from a constant evaluation of a format that does not fit its
// arguments; calling it there stops the build.
inline void line_format_mismatch() {}

template <typename... Args>
class LineFormat {
 public:
  template <size_t N>
  consteval LineFormat(const char (&text)[N]) : text_(text, N - 1) {
    constexpr ArgKind kinds[] = {arg_kind<Args>()..., ArgKind::Unusable};
    size_t next = 0;
    for (size_t i = 0; i < text_.size(); i++) {
      if (text_[i] != '%') continue;
      if (i + 1 < text_.size() && text_[i + 1] == '0') i += 2;  // width: "0" and one digit
      if (++i >= text_.size() || next >= sizeof...(Args)) line_format_mismatch();
      ArgKind want = text_[i] == 's'   ? ArgKind::Text
                     : text_[i] == 'd' ? ArgKind::Signed
                     : text_[i] == 'u' || text_[i] == 'X' ? ArgKind::Unsigned
                                                          : ArgKind::Unusable;
      if (want == ArgKind::Unusable || kinds[next++] != want) line_format_mismatch();
    }
    if (next != sizeof...(Args)) line_format_mismatch();
  }

  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

namespace detail {

// Copies the text up to the next conversion and returns its width and letter.
inline char literal_run(std::string& out, std::string_view& text, int& width) {
  const void* percent = std::memchr(text.data(), '%', text.size());
  size_t at = percent ? static_cast<size_t>(static_cast<const char*>(percent) - text.data()) : text.size();
  out.append(text.data(), at);
  width = 0;
  if (at + 1 < text.size() && text[at + 1] == '0') {
    width = text[at + 2] - '0';
    at += 2;
  }
  char letter = text[at + 1];
  text.remove_prefix(at + 2);
  return letter;
}

inline void format_into(std::string& out, std::string_view text) { out.append(text); }

template <typename First, typename... Rest>
void format_into(std::string& out, std::string_view text, const First& first, const Rest&... rest) {
  int width;
  char letter = literal_run(out, text, width);
  if constexpr (arg_kind<First>() == ArgKind::Text) {
    append_piece(out, first);
  } else if constexpr (arg_kind<First>() == ArgKind::Signed) {
    append_decimal(out, int32_t(first));
  } else if (letter == 'X') {
    append_hex(out, uint32_t(first), width);
  } else {
    append_decimal(out, uint32_t(first));
  }
  format_into(out, text, rest...);
}

}  // namespace detail

// Appends `format` with `args` substituted.
template <typename... Args>
void append_format(std::string& out, LineFormat<std::type_identity_t<Args>...> format, const Args&... args) {
  detail::format_into(out, format.text(), args...);
}

}  // namespace recomp
