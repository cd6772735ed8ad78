// Pieces of generated text that append themselves to an output string: the
// operands and numbers of the translation tables, formatted only when a line
// uses them and without temporary strings.
#pragma once

#include <charconv>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace recomp {

inline void append_decimal(std::string& out, uint32_t v) {
  char digits[12];
  char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

inline void append_decimal(std::string& out, int32_t v) {
  char digits[12];
  char* end = std::to_chars(digits, digits + sizeof digits, v).ptr;
  out.append(digits, static_cast<size_t>(end - digits));
}

// Upper-case hexadecimal, zero-padded to at least `width` digits ("%0*X").
inline void append_hex(std::string& out, uint32_t v, int width) {
  char digits[8];
  int n = 0;
  do {
    digits[7 - n++] = "0123456789ABCDEF"[v & 15];
    v >>= 4;
  } while (v != 0);
  for (; n < width; n++) digits[7 - n] = '0';
  out.append(digits + 8 - n, static_cast<size_t>(n));
}

// A register operand: "ctx.r[N]", "ctx.ps0[N]", "ctx.ps1[N]", or the literal
// zero "0u" that addi, addis and the loads use for A = 0.
struct Reg {
  enum Kind : uint8_t { Gpr, Fpr, Ps1, Zero };
  Kind kind;
  uint8_t n;

  void append_to(std::string& out) const {
    switch (kind) {
      case Gpr: out.append("ctx.r["); break;
      case Fpr: out.append("ctx.ps0["); break;
      case Ps1: out.append("ctx.ps1["); break;
      case Zero: out.append("0u"); return;
    }
    append_decimal(out, uint32_t(n));
    out.push_back(']');
  }
};

constexpr Reg gpr(uint32_t n) { return {Reg::Gpr, uint8_t(n & 31)}; }
constexpr Reg fpr(uint32_t n) { return {Reg::Fpr, uint8_t(n & 31)}; }
constexpr Reg ps1(uint32_t n) { return {Reg::Ps1, uint8_t(n & 31)}; }
constexpr Reg zero_operand() { return {Reg::Zero, 0}; }

// "0x%Xu" of a 32-bit value.
struct HexU {
  uint32_t v;
  void append_to(std::string& out) const {
    out.append("0x");
    append_hex(out, v, 1);
    out.push_back('u');
  }
};

// "f_%08X", plus "_" and the symbol name with every character other than a
// letter or digit turned into "_" when `names` has one for the address.
struct FunctionName {
  uint32_t address;
  const std::map<uint32_t, std::string>* names;

  void append_to(std::string& out) const {
    out.append("f_");
    append_hex(out, address, 8);
    if (!names || names->empty()) return;
    auto it = names->find(address);
    if (it == names->end()) return;
    out.push_back('_');
    for (char c : it->second) {
      bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      out.push_back(alnum ? c : '_');
    }
  }
};

// Input text (a symbol name) written at the end of a line comment so that it
// cannot change the code around it: control characters (a newline among
// them) become "\xNN", and so does the character that would continue the
// comment onto the next line, a backslash (or the trigraph "??/") followed by
// nothing but spaces. Anything else, ordinary names whole, is written as it is.
struct LineCommentText {
  std::string_view text;

  void append_to(std::string& out) const {
    size_t last = text.find_last_not_of(' ');
    bool continues = last != std::string_view::npos &&
                     (text[last] == '\\' || (text[last] == '/' && last >= 2 && text.substr(last - 2, 2) == "??"));
    for (size_t i = 0; i < text.size(); i++) {
      unsigned char byte = static_cast<unsigned char>(text[i]);
      if (byte < 0x20 || byte == 0x7F || (continues && i == last)) {
        out.append("\\x");
        append_hex(out, byte, 2);
      } else {
        out.push_back(text[i]);
      }
    }
  }
};

// A piece appends itself; text is anything a string_view can hold.
template <typename T>
concept TextPiece = requires(const T& piece, std::string& out) { piece.append_to(out); };
template <typename T>
concept PlainText = std::is_convertible_v<const T&, std::string_view>;

template <typename T>
void append_piece(std::string& out, const T& piece) {
  if constexpr (TextPiece<T>)
    piece.append_to(out);
  else
    out.append(std::string_view(piece));
}

// Pieces held by value, texts (literals mostly) as views.
template <typename T>
using StoredPiece = std::conditional_t<TextPiece<T>, T, std::string_view>;

// Several pieces written one after the other: the expressions of the float
// and paired tables, built without a string.
template <typename... Parts>
struct Cat {
  std::tuple<Parts...> parts;
  void append_to(std::string& out) const {
    std::apply([&out](const auto&... p) { (append_piece(out, p), ...); }, parts);
  }
};

template <typename... Parts>
Cat<StoredPiece<std::remove_cvref_t<Parts>>...> cat(const Parts&... parts) {
  return {{StoredPiece<std::remove_cvref_t<Parts>>(parts)...}};
}

// The whole text of one or more pieces, for interfaces that return a string.
template <typename... Parts>
std::string to_text(const Parts&... parts) {
  std::string out;
  (append_piece(out, parts), ...);
  return out;
}

}  // namespace recomp
