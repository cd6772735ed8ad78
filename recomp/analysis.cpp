// Code discovery: function starts from the entry, a symbol map, calls, code
// constants, jump tables and data pointers; then functions, labels and tables.
#include "recomp/analysis.h"

#include <algorithm>

#include "recomp/decode.h"
#include "recomp/discovery.h"
#include "recomp/word_reader.h"

namespace recomp {

namespace {

// Each pass can add starts that shorten extents and so expose new exits; after this many passes
// the last computed extents are used even if more remain.
constexpr int kMaxFunctionPasses = 16;
constexpr uint32_t kPhysicalLimit = 0x01800000u;  // below: a physical address, use its cached mirror

// Which of the 32 GPRs hold a value built by lis, and that value.
struct RegisterTracker {
  // known[r] is set only by lis (addis with A = 0) and cleared by whatever may overwrite r.
  bool known[32] = {};
  uint32_t value[32] = {};

  void clear() { std::fill(std::begin(known), std::end(known), false); }
  void forget(uint32_t r) { known[r] = false; }
  // A call keeps r1, r2 and r13-r31.
  void forget_volatile() {
    known[0] = false;
    for (int r = 3; r <= 12; r++) known[r] = false;
  }
};

// Opcode 16 is bc and 18 is b; with the link bit clear they are jumps, not calls.
bool is_branch_without_link(uint32_t w) { return (opcd(w) == 16 || opcd(w) == 18) && !lk_bit(w); }

// The address range of one function, with the word grid starting at `start`.
bool inside(uint32_t start, uint32_t end, uint32_t target) {
  // The end is exclusive, and the target must be a whole number of words from start.
  return target >= start && target < end && (target - start) % 4 == 0;
}

// A call forgets only the volatile registers. A b, or an lr or ctr branch, without link ends the
// straight-line path and drops everything, while a bc without link keeps the values for the
// fall-through.
void update_tracker(RegisterTracker& regs, uint32_t w) {
  uint32_t op = opcd(w);
  bool lr_or_ctr = op == 19 && (is_bclr(w) || is_bcctr(w));
  if (op == 16 || op == 18 || lr_or_ctr) {
    if (lk_bit(w)) {
      regs.forget_volatile();
    } else if (op != 16) {
      regs.clear();
    }
    return;
  }
  // The listed primary opcodes overwrite rD, rA or both (opcode 31 forgets both without decoding
  // its extended opcode); an opcode not listed leaves the tracker as it is.
  switch (op) {
    case 7: case 8: case 12: case 13: case 14: case 15:
    case 32: case 34: case 40: case 42: case 46:
      regs.forget(field_d(w));
      break;
    case 33: case 35: case 41: case 43:
      regs.forget(field_d(w));
      regs.forget(field_a(w));
      break;
    case 20: case 21: case 23: case 24: case 25: case 26: case 27: case 28: case 29:
      regs.forget(field_a(w));
      break;
    case 31:
      regs.forget(field_d(w));
      regs.forget(field_a(w));
      break;
    default:
      break;
  }
}

// The three start counters count only addresses that were new to the set; jump_tables counts every
// table that yielded targets.
struct Counters {
  size_t call_targets = 0;
  size_t code_constants = 0;
  size_t data_pointers = 0;
  size_t jump_tables = 0;
};

// Step: call targets and lis+addi/ori constants in every text section.
void scan_text(const gc::DolImage& dol, std::set<uint32_t>& starts, Counters& counters) {
  WordReader words(dol);
  RegisterTracker regs;
  for (const gc::DolSection& section : dol.sections) {
    if (!section.is_text) continue;
    // Tracked values never carry from one section to the next.
    regs.clear();
    uint64_t end = uint64_t(section.address) + section.size;
    for (uint64_t at = section.address; at < end; at += 4) {
      uint32_t a = static_cast<uint32_t>(at);
      uint32_t w;
      if (!words.read(a, w)) continue;
      uint32_t op = opcd(w);
      if (lk_bit(w) && (op == 16 || op == 18)) {
        uint32_t target = branch_target(w, a);
        // A bl or bcl whose target is a text word becomes a function start.
        if (is_text_address(dol, target) && starts.insert(target).second) counters.call_targets++;
      }
      // addi with A = 0 is li: it adds to zero, not to a tracked r0.
      bool addi_pair = op == 14 && field_a(w) != 0 && regs.known[field_a(w)];
      // ori takes its source register from the D field, so the pair is lis rX followed by ori rY,
      // rX, imm.
      bool ori_pair = op == 24 && regs.known[field_d(w)];
      if (addi_pair || ori_pair) {
        // lis r3, 0x8001 then addi r4, r3, -8 gives 0x80010000 + 0xFFFFFFF8, which wraps to
        // 0x8000FFF8.
        uint32_t v = addi_pair ? regs.value[field_a(w)] + static_cast<uint32_t>(simm(w))
                               : regs.value[field_d(w)] | uimm(w);
        // A constant 0x00003100 becomes 0x80003100, the same code seen through the cached mirror.
        if (v < kPhysicalLimit) v |= 0x80000000u;
        if (is_text_address(dol, v) && plausible_start(dol, v) && starts.insert(v).second)
          counters.code_constants++;
      }
      // A lis records its value and skips update_tracker, which lists opcode 15 and would forget
      // the register it has just set.
      if (op == 15 && field_a(w) == 0) {
        regs.known[field_d(w)] = true;
        regs.value[field_d(w)] = uimm(w) << 16;
        continue;
      }
      update_tracker(regs, w);
    }
  }
}

// The addresses of all words that belong to found tables: for each of the
// four byte grids, the word ranges of the tables on it, merged.
class TableWords {
 public:
  // Each table merges with any range on its grid that it overlaps or touches: first the one
  // starting before it, if that reaches `begin`, then every range starting at or before its end.
  // Tables at 0x100 (2 words) and 0x108 (1 word) become one range, 0x100-0x10C.
  explicit TableWords(const std::map<uint32_t, JumpTable>& tables) {
    for (const auto& [bctr, table] : tables) {
      std::map<uint64_t, uint64_t>& ranges = grids_[table.address & 3];
      uint64_t begin = table.address, end = begin + 4 * uint64_t(table.count);
      auto it = ranges.upper_bound(begin);
      if (it != ranges.begin() && std::prev(it)->second >= begin) {
        --it;
        begin = it->first;
        end = std::max(end, it->second);
        it = ranges.erase(it);
      }
      while (it != ranges.end() && it->first <= end) {
        end = std::max(end, it->second);
        it = ranges.erase(it);
      }
      ranges.emplace(begin, end);
    }
  }

  // The range starting at or before the address covers it when the address is below that range's
  // end.
  bool contains(uint32_t address) const {
    const std::map<uint64_t, uint64_t>& ranges = grids_[address & 3];
    auto it = ranges.upper_bound(address);
    return it != ranges.begin() && address < std::prev(it)->second;
  }

 private:
  std::map<uint64_t, uint64_t> grids_[4];  // first word -> end, per address & 3
};

// Step: words of data sections that point at plausible function starts.
void scan_data(const gc::DolImage& dol, const TableWords& table_words, std::set<uint32_t>& starts,
               Counters& counters) {
  WordReader words(dol);
  for (const gc::DolSection& section : dol.sections) {
    if (section.is_text) continue;
    uint64_t end = uint64_t(section.address) + section.size;
    // Requiring at + 4 <= end leaves out a trailing partial word.
    for (uint64_t at = section.address; at + 4 <= end; at += 4) {
      uint32_t d = static_cast<uint32_t>(at);
      // Words inside found tables are skipped, so table entries never count as data pointers.
      if (table_words.contains(d)) continue;
      uint32_t v;
      if (!words.read(d, v)) continue;
      if (is_text_address(dol, v) && plausible_start(dol, v) && starts.insert(v).second)
        counters.data_pointers++;
    }
  }
}

// A function's extent: up to the next start or the end of its section.
struct Extent {
  uint32_t start = 0;
  uint32_t end = 0;  // exclusive
  bool operator==(const Extent&) const = default;
};

std::vector<Extent> function_extents(const gc::DolImage& dol, const std::set<uint32_t>& starts) {
  std::vector<Extent> extents;
  extents.reserve(starts.size());
  for (auto it = starts.begin(); it != starts.end(); ++it) {
    const gc::DolSection* section = dol.section_at(*it);
    // A start outside any section gets a one-word extent; with starts 0x80003100 and 0x80003180 in
    // one section, the first extent is 0x80003100-0x80003180.
    uint64_t end = section ? uint64_t(section->address) + section->size : uint64_t(*it) + 4;
    auto next = std::next(it);
    if (next != starts.end() && *next < end) end = *next;
    // The min keeps an end at exactly 4 GiB within 32 bits.
    extents.push_back({*it, static_cast<uint32_t>(std::min<uint64_t>(end, 0xFFFFFFFFull))});
  }
  return extents;
}

std::vector<FunctionInfo> build_functions(const std::vector<Extent>& extents,
                                          const std::map<uint32_t, std::string>& symbol_names) {
  std::vector<FunctionInfo> functions(extents.size());
  for (size_t i = 0; i < extents.size(); i++) {
    FunctionInfo& f = functions[i];
    f.start = extents[i].start;
    f.end = extents[i].end;
    auto name = symbol_names.find(f.start);
    if (name != symbol_names.end()) f.name = name->second;
  }
  return functions;
}

// Branches without link that leave their function start new functions. An
// extent that the previous pass already scanned (`scanned`, sorted like
// `extents`) cannot add anything new and is skipped.
bool add_branch_exits(const gc::DolImage& dol, const std::vector<Extent>& extents, const std::vector<Extent>& scanned,
                      std::set<uint32_t>& starts) {
  WordReader words(dol);
  bool added = false;
  // Both lists are sorted by start, so a single forward cursor finds an identical extent in linear
  // time.
  auto previous = scanned.begin();
  for (const Extent& f : extents) {
    while (previous != scanned.end() && previous->start < f.start) ++previous;
    if (previous != scanned.end() && *previous == f) continue;
    for (uint64_t at = f.start; at < f.end; at += 4) {
      uint32_t a = static_cast<uint32_t>(at);
      uint32_t w;
      if (!words.read(a, w) || !is_branch_without_link(w)) continue;
      uint32_t target = branch_target(w, a);
      // A target that leaves the function for a text word becomes a start, which splits whatever
      // extent contains it on the next pass.
      if (!inside(f.start, f.end, target) && is_text_address(dol, target) && starts.insert(target).second)
        added = true;
    }
  }
  return added;
}

void find_labels(WordReader& words, const std::map<uint32_t, JumpTable>& tables, FunctionInfo& f,
                 Counters& counters) {
  std::vector<bool> table_label;  // per word of f: a table target already in labels
  for (uint64_t at = f.start; at < f.end; at += 4) {
    uint32_t a = static_cast<uint32_t>(at);
    uint32_t w;
    if (!words.read(a, w)) continue;
    if (is_branch_without_link(w)) {
      uint32_t target = branch_target(w, a);
      if (inside(f.start, f.end, target)) f.labels.insert(target);
    } else if (is_bcctr(w)) {
      // Only a bcctr whose own address keys a found table contributes targets.
      auto table = tables.find(a);
      if (table == tables.end()) continue;
      const JumpTable& t = table->second;
      JumpTargets targets(t.words, t.first, t.count, f.start, f.end);
      if (targets.empty()) continue;
      // Sized only when needed, with one flag per word of f, so functions without tables allocate
      // nothing.
      if (table_label.empty()) table_label.resize((uint64_t(f.end) - f.start + 3) / 4);
      for (uint32_t entry : targets) {
        if (table_label[(entry - f.start) / 4]) continue;
        table_label[(entry - f.start) / 4] = true;
        f.labels.insert(entry);
      }
      f.jump_tables.emplace(a, std::move(targets));
      counters.jump_tables++;
    }
  }
}

}  // namespace

bool is_text_address(const gc::DolImage& dol, uint32_t address) {
  // Misaligned addresses are never code.
  if (address % 4 != 0) return false;
  const gc::DolSection* section = dol.section_at(address);
  return section && section->is_text;
}

bool plausible_start(const gc::DolImage& dol, uint32_t address) {
  const gc::DolSection* section = dol.section_at(address);
  // A section's first word always counts; otherwise the word before must end a function: blr, a
  // bctr whose BO means always and whose link bit is clear, a b without link, or zero padding.
  if (section && section->address == address) return true;
  uint32_t w;
  // Checking address < 4 keeps address - 4 from wrapping.
  if (address < 4 || !dol.read_u32(address - 4, w)) return false;
  bool blr = is_bclr(w) && branch_always(w);
  bool bctr = is_bcctr(w) && (w & 0x02800001u) == 0x02800000u;
  bool jump = (w & 0xFC000001u) == 0x48000000u;
  return blr || bctr || jump || w == 0;
}

Analysis analyze_program(const gc::DolImage& dol, const std::string& map_path, bool data_scan,
                         std::string& report) {
  Analysis analysis;
  Counters counters;
  // The entry is always a start, whatever else is found.
  std::set<uint32_t> starts{dol.entry};

  if (!map_path.empty()) {
    read_symbol_map(dol, map_path, analysis.symbol_names, starts);
    report += "symbols: " + std::to_string(analysis.symbol_names.size()) + " from " + map_path + "\n";
  }
  for (const gc::DolSection& section : dol.sections)
    if (section.is_text) starts.insert(section.address);

  scan_text(dol, starts, counters);

  // Tables are found before the data scan, so their words are not taken for pointers.
  std::map<uint32_t, JumpTable> tables = find_jump_tables(dol);
  TableWords table_words(tables);

  if (data_scan) scan_data(dol, table_words, starts, counters);

  std::vector<Extent> extents, scanned;
  // Extents are recomputed from the grown set on each pass; the loop stops early once a pass adds
  // no start.
  for (int pass = 0; pass < kMaxFunctionPasses; pass++) {
    extents = function_extents(dol, starts);
    if (!add_branch_exits(dol, extents, scanned, starts)) break;
    // Keeps this pass's extents so that the next pass skips those left unchanged.
    scanned = extents;
  }
  analysis.functions = build_functions(extents, analysis.symbol_names);

  WordReader words(dol);
  // Labels come only after the extents are final, because whether a branch is local depends on
  // where its function ends.
  for (FunctionInfo& f : analysis.functions) find_labels(words, tables, f, counters);

  report += "function starts: entry + " + std::to_string(counters.call_targets) + " call targets + " +
            std::to_string(counters.code_constants) + " code constants + " +
            std::to_string(counters.data_pointers) + " data pointers\n";
  report += "functions: " + std::to_string(analysis.functions.size()) +
            ", jump tables: " + std::to_string(counters.jump_tables) + "\n";
  return analysis;
}

}  // namespace recomp
