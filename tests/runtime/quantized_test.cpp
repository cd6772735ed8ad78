// Quantized paired loads and stores run as translated code, with hand-computed
// results for every GQR type and for positive and negative scales.
#include <gtest/gtest.h>

#include "tests/runtime/support/translated_cases.h"

namespace {

// GQR halves: load type bits 16-18, load scale 24-29; store type 0-2, store scale 8-13.
const std::vector<rt_test::Case> kLoads = {
    {"float pair", "psq_l f1,0(r4),0,0", "r4=0x80100000 mf@80100000=1.5 mf@80100004=-2", "f1=1.5 p1=-2"},
    {"one value", "psq_l f1,0(r4),1,0", "r4=0x80100000 mf@80100000=1.5 p1=9", "f1=1.5 p1=1"},
    {"u8", "psq_l f1,0(r4),0,1", "r4=0x80100000 gqr1=0x00040000 m16@80100000=0xFF02", "f1=255 p1=2"},
    {"u8 scale 1", "psq_l f1,0(r4),0,1", "r4=0x80100000 gqr1=0x01040000 m16@80100000=0xFF02", "f1=127.5 p1=1"},
    {"u8 scale -1", "psq_l f1,0(r4),0,1", "r4=0x80100000 gqr1=0x3F040000 m16@80100000=0x0380", "f1=6 p1=256"},
    {"s8", "psq_l f1,0(r4),0,2", "r4=0x80100000 gqr2=0x00060000 m16@80100000=0xFF02", "f1=-1 p1=2"},
    {"u16", "psq_l f1,0(r4),0,3", "r4=0x80100000 gqr3=0x00050000 m32@80100000=0xFFFF0001", "f1=65535 p1=1"},
    {"s16 scale 2", "psq_l f1,0(r4),0,4", "r4=0x80100000 gqr4=0x02070000 m32@80100000=0xFFFC0008", "f1=-1 p1=2"},
    {"s16 one value", "psq_l f1,0(r4),1,4", "r4=0x80100000 gqr4=0x00070000 m16@80100000=0x8000", "f1=-32768 p1=1"},
    {"store half ignored", "psq_l f1,0(r4),0,5", "r4=0x80100000 gqr5=0x00000004 mf@80100000=1 mf@80100004=2", "f1=1 p1=2"},
    {"negative displacement", "psq_l f1,-8(r4),0,0", "r4=0x80100008 mf@80100000=3 mf@80100004=4", "f1=3 p1=4"},
    {"psq_lu", "psq_lu f1,8(r4),0,0", "r4=0x80100000 mf@80100008=5 mf@8010000C=6", "f1=5 p1=6 r4=0x80100008"},
    {"psq_lx", "psq_lx f1,r4,r5,0,1", "r4=0x80100000 r5=2 gqr1=0x00040000 m32@80100000=0x00000A0B", "f1=10 p1=11"},
    {"psq_lx one value", "psq_lx f1,r4,r5,1,0", "r4=0x80100000 r5=4 mf@80100004=7 p1=3", "f1=7 p1=1"},
    {"psq_lux", "psq_lux f1,r4,r5,0,0", "r4=0x80100000 r5=8 mf@80100008=1 mf@8010000C=2", "f1=1 p1=2 r4=0x80100008"},
};

// Store halves sit in the low bits. gqr1=4 is store type 4 (u8, as the load table's 0x00040000
// shows), and 0x3E07 is type 7 with a scale field of 0x3E that acts as -2. u8 stores 300 as 0xFF
// and -5 as 0 in the first two bytes. With scale 1, u16 doubles 1.5 and 2.25 to 3 and 4.5, stored
// as 3 and 4. With scale -2, s16 quarters -100 and 8 to -25 (0xFFE7) and 2. One-value forms leave
// the next item's bytes, as 0x111111 and 0xAAAAAAAA show. dcbz_l at 0x80100000+0x24 clears the 32
// bytes from 0x80100020 but not 0x80100040.
const std::vector<rt_test::Case> kStores = {
    {"float pair", "psq_st f1,0(r4),0,0", "r4=0x80100000 f1=1.5 p1=2.5", "mf@80100000=1.5 mf@80100004=2.5"},
    {"one value", "psq_st f1,0(r4),1,0", "r4=0x80100000 f1=1 p1=2 m32@80100004=0xAAAAAAAA", "mf@80100000=1 m32@80100004=0xAAAAAAAA"},
    {"u8 saturates", "psq_st f1,0(r4),0,1", "r4=0x80100000 gqr1=4 f1=300 p1=-5 m32@80100000=0", "m32@80100000=0xFF000000"},
    {"s8 saturates and truncates", "psq_st f1,0(r4),0,1", "r4=0x80100000 gqr1=6 f1=-200 p1=3.7 m32@80100000=0", "m32@80100000=0x80030000"},
    {"u16 scale 1", "psq_st f1,0(r4),0,1", "r4=0x80100000 gqr1=0x0105 f1=1.5 p1=2.25", "m32@80100000=0x00030004"},
    {"s16 truncates toward zero", "psq_st f1,0(r4),0,1", "r4=0x80100000 gqr1=7 f1=-1.9 p1=40000", "m32@80100000=0xFFFF7FFF"},
    {"s16 scale -2", "psq_st f1,0(r4),0,1", "r4=0x80100000 gqr1=0x3E07 f1=-100 p1=8", "m32@80100000=0xFFE70002"},
    {"u8 NaN is 0", "psq_st f1,0(r4),1,1", "r4=0x80100000 gqr1=4 f1=nan m32@80100000=0x11111111", "m32@80100000=0x00111111"},
    {"load half ignored", "psq_st f1,0(r4),0,1", "r4=0x80100000 gqr1=0x00040000 f1=1 p1=2", "mf@80100000=1 mf@80100004=2"},
    {"psq_stu", "psq_stu f1,-8(r4),0,0", "r4=0x80100008 f1=3 p1=4", "mf@80100000=3 mf@80100004=4 r4=0x80100000"},
    {"psq_stx", "psq_stx f1,r4,r5,0,2", "r4=0x80100000 r5=4 gqr2=5 f1=1 p1=2", "m32@80100004=0x00010002"},
    {"psq_stux", "psq_stux f1,r4,r5,1,0", "r4=0x80100000 r5=4 f1=9 m32@80100008=0", "mf@80100004=9 m32@80100008=0 r4=0x80100004"},
    {"dcbz_l", "dcbz_l r4,r5", "r4=0x80100000 r5=0x24 m32@80100020=1 m32@8010003C=2 m32@80100040=3",
     "m32@80100020=0 m32@8010003C=0 m32@80100040=3"},
};

// Both tables go through check_cases as one list, so a bad item in either table stops the whole
// run before any case executes.
TEST(Quantized, TranslatedCases) { rt_test::check_cases(rt_test::all_of(kLoads, kStores)); }

}  // namespace
