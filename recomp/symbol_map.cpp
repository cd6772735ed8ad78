// Symbol map files: plain "address name" lines, or the layout with several
// hexadecimal columns (offset, size, address, alignment) before the name.
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/platform.h"
#include "recomp/discovery.h"

namespace recomp {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::vector<std::string> split_tokens(const std::string& line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) i++;
    size_t begin = i;
    while (i < line.size() && !is_space(line[i])) i++;
    if (i > begin) tokens.emplace_back(line, begin, i - begin);
  }
  return tokens;
}

uint32_t parse_hex(const std::string& token) {
  return static_cast<uint32_t>(std::strtoul(token.c_str(), nullptr, 16));
}

bool is_hex_text(const std::string& token) {
  return token.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// A map is a text file of short lines: reading stops after kMapLimit bytes,
// and a line keeps its first kLineLimit characters (a name is never longer),
// so neither a huge file nor one endless line can take memory or time.
constexpr size_t kMapLimit = 64u << 20;
constexpr size_t kLineLimit = 4096;

bool read_line(std::FILE* file, std::string& line, size_t& budget) {
  line.clear();
  int c;
  while (budget > 0 && (c = std::fgetc(file)) != EOF) {
    budget--;
    if (c == '\n') return true;
    if (line.size() < kLineLimit) line.push_back(static_cast<char>(c));
  }
  return !line.empty();
}

}  // namespace

void read_symbol_map(const gc::DolImage& dol, const std::string& path,
                     std::map<uint32_t, std::string>& symbol_names, std::set<uint32_t>& starts) {
  std::FILE* file = platform::open_file(path, "r");
  if (!file) return;
  auto record = [&](uint32_t address, const std::string& name) {
    symbol_names[address] = name;
    starts.insert(address);
  };
  std::string line;
  size_t budget = kMapLimit;
  while (read_line(file, line, budget)) {
    std::vector<std::string> tokens = split_tokens(line);
    if (tokens.size() < 2) continue;
    if (tokens.size() <= 3 && tokens[0].size() == 8 && tokens[0][0] != '#') {
      uint32_t address = parse_hex(tokens[0]);
      if (is_text_address(dol, address)) record(address, tokens[1]);
      continue;
    }
    for (size_t i = 1; i < tokens.size(); i++) {
      const std::string& column = tokens[i - 1];
      if (column.size() != 8) continue;
      uint32_t address = parse_hex(column);
      if (!is_text_address(dol, address)) continue;
      for (size_t j = i; j < tokens.size(); j++) {
        if (!is_hex_text(tokens[j])) {
          record(address, tokens[j]);
          break;
        }
      }
      break;
    }
  }
  std::fclose(file);
}

}  // namespace recomp
