// Compares and condition-register instructions run as translated code.
#include <gtest/gtest.h>

#include "tests/runtime/support/translated_cases.h"

namespace {

// Each case gives a name, the instruction, the starting state and the expected state. A CR field
// value sums LT 8, GT 4, EQ 2 and SO 1. For example, -2 compared with -1 is less and gives 8, r3=5
// with SO set gives GT plus SO, which is 5, and 0xFFFFFFFF is greater unsigned and gives 4.
const std::vector<rt_test::Case> kCompares = {
    {"cmpwi less", "cmpwi cr7,r3,-1", "r3=-2", "cr7=8"},
    {"cmpwi equal", "cmpwi cr7,r3,-1", "r3=-1", "cr7=2"},
    {"cmpwi greater", "cmpwi cr7,r3,-1", "r3=0", "cr7=4"},
    {"cmpwi copies SO", "cmpwi r3,0", "r3=5 so=1", "cr0=5"},
    {"cmplwi unsigned", "cmplwi r3,10", "r3=0xFFFFFFFF", "cr0=4"},
    {"cmplwi equal", "cmplwi cr2,r3,0xFFFF", "r3=0xFFFF", "cr2=2"},
    {"cmpw signed", "cmpw cr1,r3,r4", "r3=-1 r4=1", "cr1=8"},
    {"cmplw unsigned", "cmplw cr1,r3,r4", "r3=-1 r4=1", "cr1=4"},
    {"cmpw leaves other fields", "cmpw cr3,r3,r4", "r3=2 r4=2 cr=0x11111111", "cr=0x11121111"},
};

// CR bits count from the left, four per field. crand 0,1,2 on cr0=6 (GT and EQ) sets bit 0, LT,
// giving 14. cror 31,0,4 sets the last bit of cr7 from LT of cr0. mtcrf 0x81 copies only fields 0
// and 7 of r3.
const std::vector<rt_test::Case> kConditionRegister = {
    {"mcrf", "mcrf cr3,cr5", "cr5=10", "cr3=10 cr5=10"},
    {"crand", "crand 0,1,2", "cr0=6", "cr0=14"},
    {"cror", "cror 31,0,4", "cr0=8", "cr7=1"},
    {"crclr", "crclr 6", "cr1=15", "cr1=13"},
    {"crset", "crset 3", "cr0=0", "cr0=1"},
    {"crnor", "crnor 0,1,2", "cr0=0", "cr0=8"},
    {"crandc", "crandc 4,5,6", "cr1=4", "cr1=12"},
    {"crnand true", "crnand 8,9,10", "cr2=6", "cr2=6"},
    {"crnand false", "crnand 8,9,10", "cr2=4", "cr2=12"},
    {"crorc 0", "crorc 12,13,14", "cr3=2", "cr3=2"},
    {"crorc 1", "crorc 12,13,14", "cr3=0", "cr3=8"},
    {"crxor", "crxor 0,1,2", "cr0=4", "cr0=12"},
    {"mfcr", "mfcr r3", "cr=0x12345678", "r3=0x12345678"},
    {"mtcrf two fields", "mtcrf 0x81,r3", "r3=0xABCDEF12", "cr=0xA0000002"},
    {"mtcr", "mtcr r3", "r3=0x89ABCDEF", "cr=0x89ABCDEF"},
    {"mcrxr", "mcrxr cr2", "so=1 ca=1", "cr2=10 so=0 ov=0 ca=0"},
};

// Both lists are joined and checked in one call.
TEST(CompareCr, TranslatedCases) { rt_test::check_cases(rt_test::all_of(kCompares, kConditionRegister)); }

}  // namespace
