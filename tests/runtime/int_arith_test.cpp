// Integer arithmetic run as translated code: immediates, carries, the XO-form
// register instructions with their OE and record forms, multiplication
// overflow and the division edge cases.
#include <gtest/gtest.h>

#include "tests/runtime/support/translated_cases.h"

namespace {

// Immediates are sign-extended, so addi -8 on 10 gives 2 and mulli -32768 on 0x10000 gives -2^31,
// 0x80000000. addi and addis read a literal zero for rA=0, while addic reads r0, hence 5 against
// 104. addic -1 of 0 adds 0xFFFFFFFF with no carry out, so the incoming ca=1 is replaced by 0; of
// 5 it wraps to 4 with ca=1. For subfic, ca=1 means no borrow: 10-3 keeps ca=1, and 10-11 borrows
// to 0xFFFFFFFF with ca=0.
const std::vector<rt_test::Case> kImmediates = {
    {"addi", "addi r3,r4,-8", "r4=10", "r3=2"},
    {"li negative", "li r3,-1", "", "r3=0xFFFFFFFF"},
    {"addi A=0 reads zero", "addi r3,0,5", "r0=100", "r3=5"},
    {"addis", "addis r3,r4,0x8000", "r4=1", "r3=0x80000001"},
    {"lis A=0 reads zero", "lis r3,-2", "r0=7", "r3=0xFFFE0000"},
    {"addic carry out", "addic r3,r4,1", "r4=0xFFFFFFFF", "r3=0 ca=1"},
    {"addic -1 of 0", "addic r3,r4,-1", "r4=0 ca=1", "r3=0xFFFFFFFF ca=0"},
    {"addic -1 of 5", "addic r3,r4,-1", "r4=5", "r3=4 ca=1"},
    {"addic A=0 reads r0", "addic r3,r0,4", "r0=100", "r3=104 ca=0"},
    {"addic. records with SO", "addic. r3,r4,1", "r4=0xFFFFFFFF so=1", "r3=0 ca=1 cr0=3"},
    {"subfic", "subfic r3,r4,10", "r4=3", "r3=7 ca=1"},
    {"subfic borrow", "subfic r3,r4,10", "r4=11", "r3=0xFFFFFFFF ca=0"},
    {"subfic equal", "subfic r3,r4,0", "r4=0", "r3=0 ca=1"},
    {"subfic -1", "subfic r3,r4,-1", "r4=0xFFFFFFFF", "r3=0 ca=1"},
    {"mulli negative", "mulli r3,r4,-3", "r4=5", "r3=-15"},
    {"mulli wraps", "mulli r3,r4,2", "r4=0x7FFFFFFF", "r3=0xFFFFFFFE"},
    {"mulli min", "mulli r3,r4,-32768", "r4=0x10000", "r3=0x80000000"},
};

// addc and subfc ignore the incoming ca: 0x7FFFFFFF plus 1 gives ca=0 though ca=1 went in. subf
// takes rB minus rA, so 3-5 is -2. subfe adds ~rA, rB and ca, so ~3+5+0 is 1 with a carry out. The
// 64-bit case chains them: 0xFFFFFFFF+1 leaves r3=0 and ca=1, then 1+2+1 puts 4 in r5. The OE
// forms here must leave ov and so at 0, so addo. records only LT, 8.
const std::vector<rt_test::Case> kAddSubtractAndCarries = {
    {"add", "add r3,r4,r5", "r4=2 r5=3", "r3=5"},
    {"add. negative", "add. r3,r4,r5", "r4=1 r5=-3", "r3=-2 cr0=8"},
    {"add. zero", "add. r3,r4,r5", "r4=1 r5=-1", "r3=0 cr0=2"},
    {"addo leaves XER", "addo r3,r4,r5", "r4=0x7FFFFFFF r5=1", "r3=0x80000000 ov=0 so=0"},
    {"addo. records", "addo. r3,r4,r5", "r4=0x7FFFFFFF r5=1", "r3=0x80000000 cr0=8"},
    {"addc carry", "addc r3,r4,r5", "r4=0xFFFFFFFF r5=2", "r3=1 ca=1"},
    {"addc no carry", "addc r3,r4,r5", "r4=0x7FFFFFFF r5=1 ca=1", "r3=0x80000000 ca=0"},
    {"adde carry in and out", "adde r3,r4,r5", "r4=0xFFFFFFFF r5=0 ca=1", "r3=0 ca=1"},
    {"adde plain", "adde r3,r4,r5", "r4=1 r5=2 ca=1", "r3=4 ca=0"},
    {"addze", "addze r3,r4", "r4=0xFFFFFFFF ca=1", "r3=0 ca=1"},
    {"addme 0", "addme r3,r4", "r4=0 ca=0", "r3=0xFFFFFFFF ca=0"},
    {"addme 1", "addme r3,r4", "r4=1 ca=0", "r3=0 ca=1"},
    {"addme with carry", "addme r3,r4", "r4=0 ca=1", "r3=0 ca=1"},
    {"subf", "subf r3,r4,r5", "r4=5 r5=3", "r3=-2"},
    {"subf. positive", "subf. r3,r4,r5", "r4=3 r5=5", "r3=2 cr0=4"},
    {"subfc borrow", "subfc r3,r4,r5", "r4=5 r5=3", "r3=-2 ca=0"},
    {"subfc no borrow", "subfc r3,r4,r5", "r4=3 r5=5", "r3=2 ca=1"},
    {"subfc equal", "subfc r3,r4,r5", "r4=7 r5=7", "r3=0 ca=1"},
    {"subfe borrow", "subfe r3,r4,r5", "r4=5 r5=3 ca=1", "r3=-2 ca=0"},
    {"subfe without carry", "subfe r3,r4,r5", "r4=3 r5=5 ca=0", "r3=1 ca=1"},
    {"subfze 0", "subfze r3,r4", "r4=0 ca=1", "r3=0 ca=1"},
    {"subfze 1", "subfze r3,r4", "r4=1 ca=1", "r3=0xFFFFFFFF ca=0"},
    {"subfme", "subfme r3,r4", "r4=0xFFFFFFFF ca=0", "r3=0xFFFFFFFF ca=0"},
    {"subfme carry", "subfme r3,r4", "r4=0 ca=1", "r3=0xFFFFFFFF ca=1"},
    {"64-bit add", "addc r3,r4,r6; adde r5,r5,r7", "r4=0xFFFFFFFF r5=1 r6=1 r7=2", "r3=0 r5=4 ca=0"},
    {"neg", "neg r3,r4", "r4=5", "r3=-5"},
    {"neg wraps", "neg r3,r4", "r4=0x80000000", "r3=0x80000000"},
    {"nego. zero", "nego. r3,r4", "r4=0", "r3=0 cr0=2"},
};

// mulhw and mulhwu keep the high word of the 64-bit product. Signed, 0x80000000*2 is -2^32, high
// word 0xFFFFFFFF; unsigned it is 2^32, high word 1. (2^32-1)^2 is 2^64-2^33+1, high word
// 0xFFFFFFFE. divw truncates toward zero, so -7/2 gives -3. The division-by-zero cases and
// 0x80000000/-1 fix what this runtime returns: 0 for a non-negative dividend, and 0xFFFFFFFF for a
// negative one or the overflow. divwo. records LT and no SO.
const std::vector<rt_test::Case> kMultiplyAndDivide = {
    {"mullw", "mullw r3,r4,r5", "r4=-3 r5=7", "r3=-21"},
    {"mullw wraps", "mullw r3,r4,r5", "r4=0x7FFFFFFF r5=2", "r3=0xFFFFFFFE"},
    {"mullw low word", "mullw r3,r4,r5", "r4=0x10000 r5=0x10000", "r3=0"},
    {"mullwo. records", "mullwo. r3,r4,r5", "r4=0x10000 r5=0x8000", "r3=0x80000000 cr0=8"},
    {"mulhw", "mulhw r3,r4,r5", "r4=0x80000000 r5=2", "r3=0xFFFFFFFF"},
    {"mulhw negatives", "mulhw r3,r4,r5", "r4=-1 r5=-1", "r3=0"},
    {"mulhwu", "mulhwu r3,r4,r5", "r4=0x80000000 r5=2", "r3=1"},
    {"mulhwu max", "mulhwu r3,r4,r5", "r4=0xFFFFFFFF r5=0xFFFFFFFF", "r3=0xFFFFFFFE"},
    {"mulhwu ignores OE", ".long 0x7C642C16", "r4=0xFFFFFFFF r5=0xFFFFFFFF", "r3=0xFFFFFFFE"},
    {"divw", "divw r3,r4,r5", "r4=7 r5=2", "r3=3"},
    {"divw truncates", "divw r3,r4,r5", "r4=-7 r5=2", "r3=-3"},
    {"divw by zero", "divw r3,r4,r5", "r4=5 r5=0", "r3=0"},
    {"divw negative by zero", "divw r3,r4,r5", "r4=-5 r5=0", "r3=0xFFFFFFFF"},
    {"divw overflow", "divw r3,r4,r5", "r4=0x80000000 r5=-1", "r3=0xFFFFFFFF"},
    {"divw zero by zero", "divw r3,r4,r5", "r4=0 r5=0", "r3=0"},
    {"divwo. by zero", "divwo. r3,r4,r5", "r4=-5 r5=0", "r3=0xFFFFFFFF cr0=8"},
    {"divwu", "divwu r3,r4,r5", "r4=0xFFFFFFFF r5=0x10", "r3=0x0FFFFFFF"},
    {"divwu by zero", "divwu r3,r4,r5", "r4=9 r5=0", "r3=0"},
    {"divwu. records", "divwu. r3,r4,r5", "r4=0xFFFFFFFF r5=1", "r3=0xFFFFFFFF cr0=8"},
};

// All three tables run as one check; rt_test::all_of joins them into the single list that
// check_cases takes.
TEST(IntArith, TranslatedCases) {
  rt_test::check_cases(rt_test::all_of(kImmediates, kAddSubtractAndCarries, kMultiplyAndDivide));
}

}  // namespace
