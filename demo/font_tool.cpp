// font_tool <font.txt> <gus.fnt>: turns the demo's hand-drawn font source
// into the bitmap font file the demo program reads from its disc.
//
// gus.fnt (all bytes):
//   0  "GFNT"
//   4  glyph width in pixels (at most 8)
//   5  glyph height in rows
//   6  code of the first character (32, the space)
//   7  number of characters (96: 32 ... 127)
//   8  `height` bytes per character in code order, one byte a row from the
//      top, bit 7 the leftmost pixel. Characters the source leaves out are
//      blank.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 5;
constexpr int kHeight = 7;
constexpr int kFirst = 32;
constexpr int kCount = 96;

bool fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "error: %s: %s\n", where.c_str(), what.c_str());
  return false;
}

bool parse(const std::string& path, std::vector<uint8_t>& glyphs) {
  std::ifstream in(path);
  if (!in) return fail(path, "cannot open");
  std::vector<bool> seen(kCount, false);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(number);
    const unsigned char c = static_cast<unsigned char>(line[0]);
    if (c < kFirst || c >= kFirst + kCount) return fail(where, "character outside 32...127");
    if (seen[c - kFirst]) return fail(where, "character drawn twice");
    seen[c - kFirst] = true;
    std::istringstream rows(line.substr(1));
    std::string row;
    int y = 0;
    while (rows >> row) {
      if (y == kHeight) return fail(where, "more than 7 rows");
      if (row.size() != size_t(kWidth)) return fail(where, "a row is not 5 pixels wide");
      uint8_t bits = 0;
      for (int x = 0; x < kWidth; ++x) {
        if (row[x] == '#') {
          bits |= uint8_t(0x80u >> x);
        } else if (row[x] != '.') {
          return fail(where, "a row holds something other than '#' and '.'");
        }
      }
      glyphs[size_t(c - kFirst) * kHeight + y++] = bits;
    }
    if (y != kHeight) return fail(where, "fewer than 7 rows");
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: font_tool <font.txt> <gus.fnt>\n", stderr);
    return 2;
  }
  std::vector<uint8_t> bytes = {'G', 'F', 'N', 'T', kWidth, kHeight, kFirst, kCount};
  std::vector<uint8_t> glyphs(size_t(kCount) * kHeight, 0);
  if (!parse(argv[1], glyphs)) return 1;
  bytes.insert(bytes.end(), glyphs.begin(), glyphs.end());
  const std::string out = argv[2];
  const std::string part = out + ".part";
  {
    std::ofstream file(part, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file.flush()) {
      fail(part, "cannot write");
      return 1;
    }
  }
  if (std::rename(part.c_str(), out.c_str()) != 0) {
    fail(out, "cannot replace");
    return 1;
  }
  return 0;
}
