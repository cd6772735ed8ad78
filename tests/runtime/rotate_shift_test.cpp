// Rotates and shifts run as translated code: masks that wrap, insertion,
// register amounts above 31 and the carry of the algebraic shifts.
#include <gtest/gtest.h>

#include "tests/runtime/support/translated_cases.h"

namespace {

// Mask bounds count bits from the top, bit 0 being the most significant, and a start past the end
// wraps. So 28,3 keeps bits 28-31 and 0-3 (0xF000000F), leaving 0x10000008 of 0x12345678, while
// 31,0 gives 0x80000001. rlwnm rotates by the low five bits of r5, so 33 rotates 0x80000001 by 1,
// giving 3.
const std::vector<rt_test::Case> kRotates = {
    {"rlwinm low byte", "rlwinm r3,r4,0,24,31", "r4=0x12345678", "r3=0x78"},
    {"rotlwi", "rotlwi r3,r4,8", "r4=0x12345678", "r3=0x34567812"},
    {"rlwinm wrapped mask", "rlwinm r3,r4,0,28,3", "r4=0x12345678", "r3=0x10000008"},
    {"slwi", "slwi r3,r4,4", "r4=0x12345678", "r3=0x23456780"},
    {"srwi", "srwi r3,r4,4", "r4=0x12345678", "r3=0x01234567"},
    {"rlwinm. records", "rlwinm. r3,r4,1,0,0", "r4=0x40000000", "r3=0x80000000 cr0=8"},
    {"rlwimi inserts", "rlwimi r3,r4,8,16,23", "r3=0xAAAAAAAA r4=0xCD", "r3=0xAAAACDAA"},
    {"rlwimi wrapped", "rlwimi r3,r4,0,31,0", "r3=0 r4=0xFFFFFFFF", "r3=0x80000001"},
    {"rlwnm uses 5 bits", "rlwnm r3,r4,r5,0,31", "r4=0x80000001 r5=33", "r3=3"},
    {"rotlw", "rotlw r3,r4,r5", "r4=0xF0000000 r5=4", "r3=0xF"},
};

// slw and srw take six bits of r5, so amounts 32 to 63 clear the result, while 64 reads as 0 and
// leaves it unchanged. The algebraic shifts set ca only when a negative source loses a one bit.
// For example, -17 shifted by 4 is -2 with ca=1, -16 shifted by 4 is exact with ca=0, and a shift
// of 0 clears a preset ca. In cr0, 8 marks a negative result and 4 a positive one.
const std::vector<rt_test::Case> kShifts = {
    {"slw 31", "slw r3,r4,r5", "r4=1 r5=31", "r3=0x80000000"},
    {"slw 32", "slw r3,r4,r5", "r4=1 r5=32", "r3=0"},
    {"slw 63", "slw r3,r4,r5", "r4=1 r5=63", "r3=0"},
    {"slw 64 is 0", "slw r3,r4,r5", "r4=1 r5=64", "r3=1"},
    {"slw 0", "slw r3,r4,r5", "r4=7 r5=0", "r3=7"},
    {"slw.", "slw. r3,r4,r5", "r4=0x40000000 r5=1", "r3=0x80000000 cr0=8"},
    {"srw 31", "srw r3,r4,r5", "r4=0x80000000 r5=31", "r3=1"},
    {"srw 32", "srw r3,r4,r5", "r4=0xFFFFFFFF r5=32", "r3=0"},
    {"srw 33", "srw r3,r4,r5", "r4=0xFFFFFFFF r5=33", "r3=0"},
    {"sraw loses ones", "sraw r3,r4,r5", "r4=-17 r5=4", "r3=-2 ca=1"},
    {"sraw exact", "sraw r3,r4,r5", "r4=-16 r5=4 ca=1", "r3=-1 ca=0"},
    {"sraw 32 negative", "sraw r3,r4,r5", "r4=-1 r5=32", "r3=0xFFFFFFFF ca=1"},
    {"sraw 40 positive", "sraw r3,r4,r5", "r4=5 r5=40 ca=1", "r3=0 ca=0"},
    {"sraw 0", "sraw r3,r4,r5", "r4=-5 r5=0 ca=1", "r3=-5 ca=0"},
    {"sraw 31 of min", "sraw r3,r4,r5", "r4=0x80000000 r5=31", "r3=0xFFFFFFFF ca=0"},
    {"sraw 64 is 0", "sraw r3,r4,r5", "r4=-3 r5=64 ca=1", "r3=-3 ca=0"},
    {"sraw. records", "sraw. r3,r4,r5", "r4=8 r5=3", "r3=1 cr0=4"},
    {"srawi loses ones", "srawi r3,r4,4", "r4=-17", "r3=-2 ca=1"},
    {"srawi exact", "srawi r3,r4,4", "r4=-16 ca=1", "r3=-1 ca=0"},
    {"srawi 0 clears carry", "srawi r3,r4,0", "r4=-5 ca=1", "r3=-5 ca=0"},
    {"srawi 31 positive", "srawi r3,r4,31", "r4=0x7FFFFFFF", "r3=0 ca=0"},
    {"srawi.", "srawi. r3,r4,1", "r4=-2", "r3=-1 ca=0 cr0=8"},
};

// One translated program runs every rotate and shift case; each case reports only its expected
// items.
TEST(RotateShift, TranslatedCases) { rt_test::check_cases(rt_test::all_of(kRotates, kShifts)); }

}  // namespace
