// Logical instructions run as translated code: immediate and register forms,
// record forms, sign extension and leading-zero counts.
#include <gtest/gtest.h>

#include "tests/runtime/support/translated_cases.h"

namespace {

// Logical immediates are zero-extended, not sign-extended. andi. with 0x8000 keeps 0x8000 as a
// positive result (GT, 4), and xori with 0xFFFF flips only the low half. Record forms copy SO into
// cr0, so a zero result with so=1 gives EQ plus SO, 3. nop must leave r0 and cr0 as they were.
const std::vector<rt_test::Case> kImmediates = {
    {"ori", "ori r3,r4,0xFF", "r4=0x12340000", "r3=0x123400FF"},
    {"oris", "oris r3,r4,0xFFFF", "r4=1", "r3=0xFFFF0001"},
    {"xori", "xori r3,r4,0xFFFF", "r4=0x0F0F0F0F", "r3=0x0F0FF0F0"},
    {"xoris", "xoris r3,r4,0x8000", "r4=0", "r3=0x80000000"},
    {"andi. positive", "andi. r3,r4,0x8000", "r4=0xFFFF8001", "r3=0x8000 cr0=4"},
    {"andi. zero with SO", "andi. r3,r4,0", "r4=5 so=1", "r3=0 cr0=3"},
    {"andis. negative", "andis. r3,r4,0x8000", "r4=0x80000001", "r3=0x80000000 cr0=8"},
    {"nop", "nop", "r0=5 cr0=0", "r0=5 cr0=0"},
};

// Worked values: nor of 0xF0F0F0F0 and 0x0F0F0F00 is ~0xFFFFFFF0, 0xF; orc of 1 with ~0xFFFFFFFE
// is 1. extsb reads only the low byte, so 0x1280 becomes 0x80 sign-extended. cntlzw counts 15
// zeros in 0x00010000 and 32 in zero.
const std::vector<rt_test::Case> kRegisterForms = {
    {"and", "and r3,r4,r5", "r4=0xFF00FF00 r5=0x0FF00FF0", "r3=0x0F000F00"},
    {"and. negative", "and. r3,r4,r5", "r4=0x80000000 r5=0xFFFFFFFF", "r3=0x80000000 cr0=8"},
    {"andc", "andc r3,r4,r5", "r4=0xFF00FF00 r5=0x0FF00FF0", "r3=0xF000F000"},
    {"nor", "nor r3,r4,r5", "r4=0xF0F0F0F0 r5=0x0F0F0F00", "r3=0xF"},
    {"not", "not r3,r4", "r4=0", "r3=0xFFFFFFFF"},
    {"eqv", "eqv r3,r4,r5", "r4=0xFF00FF00 r5=0x0FF00FF0", "r3=0x0F0F0F0F"},
    {"xor", "xor r3,r4,r5", "r4=0xFF00FF00 r5=0x0FF00FF0", "r3=0xF0F0F0F0"},
    {"orc", "orc r3,r4,r5", "r4=1 r5=0xFFFFFFFE", "r3=1"},
    {"or", "or r3,r4,r5", "r4=0x0F r5=0xF0", "r3=0xFF"},
    {"mr. zero with SO", "mr. r3,r4", "r4=0 r3=9 so=1", "r3=0 cr0=3"},
    {"nand", "nand r3,r4,r5", "r4=0xFFFF0000 r5=0x00FFFF00", "r3=0xFF00FFFF"},
    {"xor. records from rA", "xor. r3,r4,r5", "r4=1 r5=3", "r3=2 cr0=4"},
    {"extsb", "extsb r3,r4", "r4=0x1280", "r3=0xFFFFFF80"},
    {"extsb. positive", "extsb. r3,r4", "r4=0xFFFFFF7F", "r3=0x7F cr0=4"},
    {"extsh", "extsh r3,r4", "r4=0x18000", "r3=0xFFFF8000"},
    {"cntlzw 0", "cntlzw r3,r4", "r4=0", "r3=32"},
    {"cntlzw 1", "cntlzw r3,r4", "r4=1", "r3=31"},
    {"cntlzw top bit", "cntlzw r3,r4", "r4=0x80000000", "r3=0"},
    {"cntlzw.", "cntlzw. r3,r4", "r4=0x00010000", "r3=15 cr0=4"},
};

TEST(IntLogic, TranslatedCases) { rt_test::check_cases(rt_test::all_of(kImmediates, kRegisterForms)); }

}  // namespace
