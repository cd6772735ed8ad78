// Switch tables behind "lis R,hi; addi R,R,lo; ...; lwzx X,R,..; mtctr X; bctr",
// optionally bounded by a preceding cmplwi.
#include <algorithm>
#include <tuple>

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

// A table found by its code: where it is and how many entries it may have.
struct TableRead {
  uint32_t bctr = 0;
  uint32_t address = 0;
  uint32_t limit = 0;
};

// A word that may be a table entry: readable and a text address.
bool read_entry(const gc::DolImage& dol, uint64_t at, uint32_t& value) {
  return at <= 0xFFFFFFFCull && dol.read_u32(static_cast<uint32_t>(at), value) && is_text_address(dol, value);
}

// The table for the bctr at `b` in the text section starting at `s`, if the
// words before it build one.
bool match_table(const gc::DolImage& dol, WordReader& words, uint32_t s, uint32_t b, TableRead& table) {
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

  table.bctr = b;
  table.address = address;
  table.limit = count ? count : kMaxEntriesUnbounded;
  return true;
}

// The entries of every found table. Up to `limit` words are read from the
// table address, up to the first that is not a text address; of those, the
// entries up to the first one further than 128 KiB from the bctr. Tables are
// visited in address order on each of the four byte grids, so that one that
// starts inside the words of an earlier one continues them: every word is
// read and held once, however many bctrs share or overlap a table.
std::map<uint32_t, JumpTable> read_tables(const gc::DolImage& dol, const std::vector<TableRead>& reads) {
  std::vector<size_t> order(reads.size());
  for (size_t i = 0; i < order.size(); i++) order[i] = i;
  std::sort(order.begin(), order.end(), [&reads](size_t a, size_t b) {
    return std::tuple(reads[a].address & 3, reads[a].address, a) < std::tuple(reads[b].address & 3, reads[b].address, b);
  });
  std::vector<JumpTable> found(reads.size());
  std::shared_ptr<std::vector<uint32_t>> run;
  uint32_t run_address = 0;
  bool run_ended = false;  // the word after the run is no entry
  for (size_t index : order) {
    const TableRead& read = reads[index];
    bool continues = run && (read.address & 3) == (run_address & 3) && read.address >= run_address &&
                     (uint64_t(read.address) - run_address) / 4 <= run->size();
    if (!continues) {
      run = std::make_shared<std::vector<uint32_t>>();
      run_address = read.address;
      run_ended = false;
    }
    size_t first = (read.address - run_address) / 4;
    while (!run_ended && run->size() < first + read.limit) {
      uint32_t value;
      if (read_entry(dol, uint64_t(run_address) + 4 * run->size(), value))
        run->push_back(value);
      else
        run_ended = true;
    }
    size_t available = std::min<size_t>(run->size() - first, read.limit);
    uint64_t low = read.bctr >= kMaxTableDistance ? read.bctr - kMaxTableDistance : 0;
    uint64_t high = uint64_t(read.bctr) + kMaxTableDistance;
    size_t count = 0;
    while (count < available && (*run)[first + count] >= low && (*run)[first + count] <= high) count++;
    found[index] = JumpTable{read.address, run, first, count};
  }
  // In scan order: a bctr inside two overlapping text sections keeps the
  // first table with entries.
  std::map<uint32_t, JumpTable> tables;
  for (size_t i = 0; i < reads.size(); i++)
    if (found[i].count != 0) tables.emplace(reads[i].bctr, std::move(found[i]));
  return tables;
}

}  // namespace

std::map<uint32_t, JumpTable> find_jump_tables(const gc::DolImage& dol) {
  std::vector<TableRead> reads;
  WordReader words(dol);
  for (const gc::DolSection& section : dol.sections) {
    if (!section.is_text) continue;
    uint64_t end = uint64_t(section.address) + section.size;
    for (uint64_t b = uint64_t(section.address) + 12; b < end; b += 4) {
      TableRead table;
      if (match_table(dol, words, section.address, static_cast<uint32_t>(b), table)) reads.push_back(table);
    }
  }
  return read_tables(dol, reads);
}

}  // namespace recomp
