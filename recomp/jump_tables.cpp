// Switch tables behind "lis R,hi; addi R,R,lo; ...; lwzx X,R,..; mtctr X; bctr",
// optionally bounded by a preceding cmplwi.
#include "recomp/decode.h"
#include "recomp/discovery.h"
#include "recomp/word_reader.h"

namespace recomp {

namespace {

constexpr uint32_t kMaxEntriesUnbounded = 1024;
constexpr uint32_t kMaxTableDistance = 0x20000;  // entries lie within 128 KiB of the bctr

bool is_bctr_always(uint32_t w) { return (w & 0xFE8007FFu) == 0x4E800420u; }
bool is_mtctr(uint32_t w) { return (w & 0xFC0007FEu) == 0x7C0003A6u && spr(w) == 9; }
bool is_lwzx(uint32_t w) { return (w & 0xFC0007FEu) == 0x7C00002Eu; }

// Reads the table at `table` for the bctr at `b`: up to `limit` text
// addresses near the bctr.
std::vector<uint32_t> read_entries(const gc::DolImage& dol, uint32_t b, uint32_t table, uint32_t limit) {
  std::vector<uint32_t> entries;
  uint64_t low = b >= kMaxTableDistance ? b - kMaxTableDistance : 0;
  uint64_t high = uint64_t(b) + kMaxTableDistance;
  for (uint32_t j = 0; j < limit; j++) {
    uint64_t at = uint64_t(table) + 4ull * j;
    uint32_t value;
    if (at > 0xFFFFFFFCull || !dol.read_u32(static_cast<uint32_t>(at), value)) break;
    if (!is_text_address(dol, value) || value < low || value > high) break;
    entries.push_back(value);
  }
  return entries;
}

// The table for the bctr at `b` in the text section starting at `s`, if the
// words before it build one.
bool match_table(const gc::DolImage& dol, WordReader& words, uint32_t s, uint32_t b, JumpTable& table) {
  uint32_t w;
  if (!words.read(b, w) || !is_bctr_always(w)) return false;
  if (!words.read(b - 4, w) || !is_mtctr(w)) return false;
  uint32_t x = field_d(w);
  if (b > 0xFFFFFFDFu) return false;

  // The lwzx that loads the target into X; its A field holds the table base.
  uint32_t load_at = 0;
  uint32_t base_reg = 0;
  for (uint32_t back = 8; back <= 36; back += 4) {
    uint32_t at = b - back;
    if (at <= s) break;
    if (dol.read_u32(at, w) && is_lwzx(w) && field_d(w) == x) {
      load_at = at;
      base_reg = field_a(w);
      break;
    }
  }
  if (load_at == 0) return false;

  bool lo_known = false;
  int32_t lo = 0;
  bool found = false;
  uint32_t address = 0;
  uint32_t count = 0;
  for (uint32_t back = 4; back <= 76; back += 4) {
    uint32_t at = load_at - back;
    if (at <= s) break;
    if (!dol.read_u32(at, w)) continue;
    bool counted = true;
    if (!lo_known) {
      if (opcd(w) == 14) {
        counted = false;
        if (field_d(w) == base_reg) {
          lo = simm(w);
          lo_known = true;
          base_reg = field_a(w);
        }
      }
    } else if (opcd(w) == 15) {
      counted = false;
      if (field_a(w) == 0 && field_d(w) == base_reg) {
        address = (uimm(w) << 16) + static_cast<uint32_t>(lo);
        found = true;
      }
    }
    if (counted && opcd(w) == 10 && count == 0) count = uimm(w) + 1;
    if (found && count != 0) break;
  }
  if (!found) return false;

  table.address = address;
  table.entries = read_entries(dol, b, address, count ? count : kMaxEntriesUnbounded);
  return !table.entries.empty();
}

}  // namespace

std::map<uint32_t, JumpTable> find_jump_tables(const gc::DolImage& dol) {
  std::map<uint32_t, JumpTable> tables;
  WordReader words(dol);
  for (const gc::DolSection& section : dol.sections) {
    if (!section.is_text) continue;
    uint64_t end = uint64_t(section.address) + section.size;
    for (uint64_t b = uint64_t(section.address) + 12; b < end; b += 4) {
      JumpTable table;
      if (match_table(dol, words, section.address, static_cast<uint32_t>(b), table))
        tables.emplace(static_cast<uint32_t>(b), std::move(table));
    }
  }
  return tables;
}

}  // namespace recomp
