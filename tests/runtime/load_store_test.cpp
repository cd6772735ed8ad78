// Loads and stores run as translated code: every width, sign extension, the
// update and indexed forms, byte reversal, the RAM mirrors, load/store
// multiple, dcbz and the floating-point accesses.
#include <gtest/gtest.h>

#include "tests/runtime/support/translated_cases.h"

namespace {

// Each case gives a name, the code to translate, the starting state and the state expected
// afterwards. The mirror cases reach the same word as 0x80100008: 0xC0100008 directly, and
// 0x00100010 with −8 giving 0x00100008. With rA written as 0 the base is zero, so 0x100 is read
// even though r0 holds 0x80000000. lbzu from 0x80100004 with −1 reads 0x80100003, the word's last
// byte, 0x44. stwu gets r1 from the default state, which is 0x817FFF00, and stores that value at
// 0x817FFEF0.
const std::vector<rt_test::Case> kDisplacement = {
    {"lwz", "lwz r3,8(r4)", "r4=0x80100000 m32@80100008=0xDEADBEEF", "r3=0xDEADBEEF"},
    {"lwz uncached mirror", "lwz r3,0(r4)", "r4=0xC0100008 m32@80100008=0xDEADBEEF", "r3=0xDEADBEEF"},
    {"lwz physical mirror", "lwz r3,-8(r4)", "r4=0x00100010 m32@80100008=0xDEADBEEF", "r3=0xDEADBEEF"},
    {"lwz A=0 reads zero", "lwz r3,0x100(0)", "r0=0x80000000 m32@100=0x55", "r3=0x55"},
    {"lbz", "lbz r3,1(r4)", "r4=0x80100000 m32@80100000=0x11223344", "r3=0x22"},
    {"lhz", "lhz r3,2(r4)", "r4=0x80100000 m32@80100000=0x11223344", "r3=0x3344"},
    {"lha", "lha r3,0(r4)", "r4=0x80100000 m16@80100000=0x8001", "r3=0xFFFF8001"},
    {"lwzu", "lwzu r3,4(r4)", "r4=0x80100000 m32@80100004=7", "r3=7 r4=0x80100004"},
    {"lwzu A=0 uses r0", ".long 0x84600008", "r0=0x80100000 m32@80100008=9", "r3=9 r0=0x80100008"},
    {"lbzu", "lbzu r3,-1(r4)", "r4=0x80100004 m32@80100000=0x11223344", "r3=0x44 r4=0x80100003"},
    {"lhzu", "lhzu r3,2(r4)", "r4=0x80100000 m32@80100000=0x1122F344", "r3=0xF344 r4=0x80100002"},
    {"lhau", "lhau r3,2(r4)", "r4=0x80100000 m32@80100000=0x1122F344", "r3=0xFFFFF344 r4=0x80100002"},
    {"stw", "stw r3,4(r4)", "r3=0xCAFEBABE r4=0x80100000", "m32@80100004=0xCAFEBABE"},
    {"stb", "stb r3,3(r4)", "r3=0x123456AB r4=0x80100000 m32@80100000=0", "m32@80100000=0xAB"},
    {"sth", "sth r3,2(r4)", "r3=0x1234ABCD r4=0x80100000 m32@80100000=0", "m32@80100000=0xABCD"},
    {"stwu stores old r1", "stwu r1,-16(r1)", "", "m32@817FFEF0=0x817FFF00 r1=0x817FFEF0"},
    {"stbu", "stbu r3,1(r4)", "r3=0x7F r4=0x80100000 m32@80100000=0", "m32@80100000=0x007F0000 r4=0x80100001"},
    {"sthu", "sthu r3,2(r4)", "r3=0xBEEF r4=0x80100000 m32@80100000=0", "m32@80100000=0xBEEF r4=0x80100002"},
};

// In each pair the plain indexed form runs first and does not move rA, so both use the same
// address. For example, stwx and stwux both write 0x80100004, and the zero checked at 0x80100008
// shows the update did not come before the address was formed. Byte-reversed forms swap the bytes:
// 0x11223344 loads as 0x44332211, and sthbrx puts CCDD into the word's high half as DDCC.
const std::vector<rt_test::Case> kIndexed = {
    {"lwzx", "lwzx r3,r4,r5", "r4=0x80100000 r5=8 m32@80100008=0x01020304", "r3=0x01020304"},
    {"lwzx A=0", "lwzx r3,0,r5", "r0=999 r5=0x80100008 m32@80100008=0x01020304", "r3=0x01020304"},
    {"lwzux", "lwzux r3,r4,r5", "r4=0x80100000 r5=8 m32@80100008=5", "r3=5 r4=0x80100008"},
    {"lbzx lbzux", "lbzx r3,r4,r5; lbzux r6,r4,r5", "r4=0x80100000 r5=1 m32@80100000=0x11223344", "r3=0x22 r6=0x22 r4=0x80100001"},
    {"lhzx lhzux", "lhzx r3,r4,r5; lhzux r6,r4,r5", "r4=0x80100000 r5=2 m32@80100000=0x1122F344", "r3=0xF344 r6=0xF344 r4=0x80100002"},
    {"lhax lhaux", "lhax r3,r4,r5; lhaux r6,r4,r5", "r4=0x80100000 r5=2 m32@80100000=0x1122F344", "r3=0xFFFFF344 r6=0xFFFFF344 r4=0x80100002"},
    {"stwx stwux", "stwx r3,r4,r5; stwux r3,r4,r5", "r3=0xA1B2C3D4 r4=0x80100000 r5=4 m32@80100008=0", "m32@80100004=0xA1B2C3D4 r4=0x80100004 m32@80100008=0"},
    {"stbx stbux", "stbx r3,r4,r5; stbux r6,r4,r5", "r3=0x11 r6=0x22 r4=0x80100000 r5=1 m32@80100000=0", "m32@80100000=0x00220000 r4=0x80100001"},
    {"sthx sthux", "sthx r3,r4,r5; sthux r6,r4,r5", "r3=0x1111 r6=0x2222 r4=0x80100000 r5=2 m32@80100000=0", "m32@80100000=0x2222 r4=0x80100002"},
    {"lwbrx", "lwbrx r3,0,r4", "r4=0x80100000 m32@80100000=0x11223344", "r3=0x44332211"},
    {"lhbrx", "lhbrx r3,0,r4", "r4=0x80100000 m32@80100000=0x11223344", "r3=0x2211"},
    {"stwbrx", "stwbrx r3,0,r4", "r3=0x11223344 r4=0x80100000", "m32@80100000=0x44332211"},
    {"sthbrx", "sthbrx r3,0,r4", "r3=0xAABBCCDD r4=0x80100000 m32@80100000=0", "m32@80100000=0xDDCC0000"},
};

// lmw r29 fills r29 to r31 from three consecutive words and leaves r4 unchanged. dcbz at
// 0x80100024 clears the 32-byte block from 0x80100020 to 0x8010003F, so the words at 0x8010001C
// and 0x80100040 on either side keep their values.
const std::vector<rt_test::Case> kMultipleAndCache = {
    {"lmw", "lmw r29,8(r4)", "r4=0x80100000 m32@80100008=1 m32@8010000C=2 m32@80100010=3", "r29=1 r30=2 r31=3 r4=0x80100000"},
    {"stmw", "stmw r30,0(r4)", "r4=0x80100000 r30=5 r31=6", "m32@80100000=5 m32@80100004=6"},
    {"dcbz", "dcbz 0,r4", "r4=0x80100024 m32@8010001C=1 m32@80100020=1 m32@8010003C=2 m32@80100040=3",
     "m32@8010001C=1 m32@80100020=0 m32@8010003C=0 m32@80100040=3"},
};

// A single load sets both f1 and p1, while a double load leaves p1 as it was. In the paired update
// cases the second access starts from the updated r4: lfsu moves r4 to 0x80100004, then lfdu reads
// 0x80100008. stfiwx stores only the low 32 bits of f1's raw bits.
const std::vector<rt_test::Case> kFloat = {
    {"lfs fills both slots", "lfs f1,0(r4)", "r4=0x80100000 mf@80100000=1.5", "f1=1.5 p1=1.5"},
    {"lfd keeps slot 1", "lfd f1,8(r4)", "r4=0x80100000 md@80100008=-2.25 p1=7", "f1=-2.25 p1=7"},
    {"stfs rounds", "stfs f1,4(r4)", "r4=0x80100000 f1=0.1", "m32@80100004=0x3DCCCCCD"},
    {"stfd", "stfd f1,8(r4)", "r4=0x80100000 f1=0.1", "m64@80100008=0x3FB999999999999A"},
    {"lfsu lfdu", "lfsu f1,4(r4); lfdu f2,4(r4)", "r4=0x80100000 mf@80100004=3 md@80100008=4", "f1=3 p1=3 f2=4 r4=0x80100008"},
    {"stfsu stfdu", "stfsu f1,4(r4); stfdu f1,4(r4)", "r4=0x80100000 f1=-1", "mf@80100004=-1 md@80100008=-1 r4=0x80100008"},
    {"lfsx lfsux", "lfsx f1,r4,r5; lfsux f2,r4,r5", "r4=0x80100000 r5=4 mf@80100004=0.5", "f1=0.5 p1=0.5 f2=0.5 r4=0x80100004"},
    {"lfdx lfdux", "lfdx f1,r4,r5; lfdux f2,r4,r5", "r4=0x80100000 r5=8 md@80100008=6.5", "f1=6.5 f2=6.5 r4=0x80100008"},
    {"stfsx stfsux", "stfsx f1,r4,r5; stfsux f1,r4,r5", "r4=0x80100000 r5=4 f1=2.5", "mf@80100004=2.5 r4=0x80100004"},
    {"stfdx stfdux", "stfdx f1,r4,r5; stfdux f1,r4,r5", "r4=0x80100000 r5=8 f1=2.5", "md@80100008=2.5 r4=0x80100008"},
    {"stfiwx low word", "stfiwx f1,0,r4", "r4=0x80100000 fb1=0xFFF8000012345678", "m32@80100000=0x12345678"},
};

// The four tables run together as one list of cases, so a new case only needs a row in its table.
TEST(LoadStore, TranslatedCases) {
  rt_test::check_cases(rt_test::all_of(kDisplacement, kIndexed, kMultipleAndCache, kFloat));
}

}  // namespace
