// Names of instruction words for comments and the unimplemented statistics.
#include "recomp/decode.h"

#include <cstdio>

namespace recomp {

namespace {

// Indexed by primary opcode; null entries are named "op" + number.
constexpr const char* kPrimaryNames[64] = {
    nullptr,  nullptr,  nullptr,  "twi",    "ps",     nullptr,  nullptr,  "mulli",   // 0-7
    "subfic", nullptr,  "cmpli",  "cmpi",   "addic",  "addic.", "addi",   "addis",   // 8-15
    "bc",     "sc",     "b",      "op19",   "rlwimi", "rlwinm", nullptr,  "rlwnm",   // 16-23
    "ori",    "oris",   "xori",   "xoris",  "andi.",  "andis.", nullptr,  "op31",    // 24-31
    "lwz",    "lwzu",   "lbz",    "lbzu",   "stw",    "stwu",   "stb",    "stbu",    // 32-39
    "lhz",    "lhzu",   "lha",    "lhau",   "sth",    "sthu",   "lmw",    "stmw",    // 40-47
    "lfs",    "lfsu",   "lfd",    "lfdu",   "stfs",   "stfsu",  "stfd",   "stfdu",   // 48-55
    "psq_l",  "psq_lu", nullptr,  "op59",   "psq_st", "psq_stu", nullptr, "op63",    // 56-63
};

// Fallback names, one per primary opcode at the same index, so that a word whose kPrimaryNames
// entry is null still gets a static string with no formatting: opcode 9 gives "op9".
constexpr const char* kNumberedNames[64] = {
    "op0",  "op1",  "op2",  "op3",  "op4",  "op5",  "op6",  "op7",  "op8",  "op9",  "op10",
    "op11", "op12", "op13", "op14", "op15", "op16", "op17", "op18", "op19", "op20", "op21",
    "op22", "op23", "op24", "op25", "op26", "op27", "op28", "op29", "op30", "op31", "op32",
    "op33", "op34", "op35", "op36", "op37", "op38", "op39", "op40", "op41", "op42", "op43",
    "op44", "op45", "op46", "op47", "op48", "op49", "op50", "op51", "op52", "op53", "op54",
    "op55", "op56", "op57", "op58", "op59", "op60", "op61", "op62", "op63",
};

}  // namespace

// opcd keeps only the top 6 bits, so op is always 0 to 63 and indexes both 64-entry tables safely.
const char* primary_mnemonic(uint32_t word) {
  uint32_t op = opcd(word);
  return kPrimaryNames[op] ? kPrimaryNames[op] : kNumberedNames[op];
}

// Groups 4, 19, 31, 59 and 63 carry their 10-bit XO, so an op31 word with XO 266 gives "op31/266";
// all other words give "/0", such as "lwz/0".
std::string statistics_key(uint32_t word) {
  uint32_t op = opcd(word);
  bool grouped = op == 4 || op == 19 || op == 31 || op == 59 || op == 63;
  // The longest result, a 7-letter name plus "/" and at most 4 digits (XO tops out at 1023), fits
  // in 32 bytes.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%s/%u", primary_mnemonic(word), grouped ? xo(word) : 0u);
  return buffer;
}

}  // namespace recomp
