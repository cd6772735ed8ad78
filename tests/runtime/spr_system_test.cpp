// Special registers, MSR, segment registers, traps and cache instructions
// run as translated code.
#include <gtest/gtest.h>

#include "tests/runtime/support/translated_cases.h"

namespace {

// XER's top three bits are SO, OV and CA, so 0xE0000000 sets all three, and so plus ca reads back
// as 0xA0000000. SPR 914 writes gqr2, and 915 reads gqr3.
const std::vector<rt_test::Case> kSpecialRegisters = {
    {"mflr", "mflr r3", "lr=0x80001234", "r3=0x80001234"},
    {"mtlr", "mtlr r3", "r3=0x80004000", "lr=0x80004000"},
    {"mtctr mfctr", "mtctr r3; mfctr r4", "r3=77", "ctr=77 r4=77"},
    {"mtxer all", "mtxer r3", "r3=0xE0000000", "so=1 ov=1 ca=1"},
    {"mtxer carry", "mtxer r3", "r3=0x20000000 so=1", "so=0 ov=0 ca=1"},
    {"mfxer", "mfxer r3", "so=1 ca=1", "r3=0xA0000000"},
    {"GQR moves", "mtspr 914,r3; mfspr r4,915", "r3=0x00040004 gqr3=0x07070707", "gqr2=0x00040004 r4=0x07070707"},
    {"SPRG0 round trip", "mtspr 272,r3; mfspr r4,272", "r3=0xCAFEF00D", "r4=0xCAFEF00D"},
    {"SRR0 and SRR1", "mtsrr0 r3; mtsrr1 r4; mfsrr0 r5", "r3=0x80001000 r4=0x8032", "srr0=0x80001000 srr1=0x8032 r5=0x80001000"},
    {"PVR", "mfpvr r3", "", "r3=0x00083214"},
    {"mfmsr", "mfmsr r3", "", "r3=0x2032"},
    {"mtmsr", "mtmsr r3", "r3=0x8030", "msr=0x8030"},
};

// Segment registers read as 0 and ignore writes. Traps and the cache and sync instructions leave
// both r3 and the word it points at unchanged.
const std::vector<rt_test::Case> kSystem = {
    {"mfsr reads 0", "mfsr r3,0", "r3=5", "r3=0"},
    {"mfsrin reads 0", "mfsrin r3,r4", "r3=5", "r3=0"},
    {"mtsr ignored", "mtsr 1,r3", "r3=5", "r3=5"},
    {"traps ignored", "twi 31,r0,0; tw 31,r0,r0; trap", "r3=5", "r3=5"},
    {"cache and sync ops", "dcbf 0,r3; dcbst 0,r3; dcbt 0,r3; dcbtst 0,r3; dcbi 0,r3; icbi 0,r3; sync; eieio",
     "r3=0x80100000 m32@80100000=0x12345678", "r3=0x80100000 m32@80100000=0x12345678"},
};

// Both tables run as a single translated program through check_cases.
TEST(SprSystem, TranslatedCases) { rt_test::check_cases(rt_test::all_of(kSpecialRegisters, kSystem)); }

}  // namespace
