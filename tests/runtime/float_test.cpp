// Scalar floating point run as translated code: single-precision rounding,
// the multiply-add family, fsel, reciprocal forms, conversions with their
// saturation, moves, compares (unordered included), FPSCR access and CR1.
#include <gtest/gtest.h>

#include "tests/runtime/support/translated_cases.h"

namespace {

// Each case gives a name, the instructions (';' separated), the starting values and the values
// expected afterwards. Cases named "keeps slot 1" preset p1=9 and expect it unchanged, while the
// single-precision forms write p1 too. In fadds, 1 + 0x1p-30 is exact in double but is below half
// a single ulp at 1 (0x1p-24), so it rounds to 1; fadd keeps 0x1.00000004p+0.
const std::vector<rt_test::Case> kArithmetic = {
    {"fadd keeps slot 1", "fadd f1,f2,f3", "f2=1.5 f3=2.25 p1=9", "f1=3.75 p1=9"},
    {"fadd double precision", "fadd f1,f2,f3", "f2=1 f3=0x1p-30", "f1=0x1.00000004p+0"},
    {"fadds rounds, both slots", "fadds f1,f2,f3", "f2=1 f3=0x1p-30 p1=9", "f1=1 p1=1"},
    {"fsub fsubs", "fsub f1,f2,f3; fsubs f4,f2,f3", "f2=1 f3=0x1p-40", "f1=0x1.fffffffffep-1 f4=1"},
    {"fmul uses C", "fmul f1,f2,f3", "f2=2 f3=3 f4=100", "f1=6"},
    {"fmuls rounds", "fmuls f1,f2,f3", "f2=0x1.00001p+0 f3=0x1.00001p+0", "f1=0x1.00002p+0 p1=0x1.00002p+0"},
    {"fdiv", "fdiv f1,f2,f3", "f2=1 f3=3", "f1=0x1.5555555555555p-2"},
    {"fdivs", "fdivs f1,f2,f3", "f2=1 f3=3", "f1=0x1.555556p-2"},
    {"fmadd", "fmadd f1,f2,f3,f4", "f2=2 f3=3 f4=1", "f1=7"},
    {"fmsub", "fmsub f1,f2,f3,f4", "f2=2 f3=3 f4=1", "f1=5"},
    {"fnmadd", "fnmadd f1,f2,f3,f4", "f2=2 f3=3 f4=1", "f1=-7"},
    {"fnmsub", "fnmsub f1,f2,f3,f4", "f2=2 f3=3 f4=1", "f1=-5"},
    {"fmadds rounds", "fmadds f1,f2,f3,f4", "f2=1 f3=1 f4=0x1p-30", "f1=1 p1=1"},
    {"fnmsubs", "fnmsubs f1,f2,f3,f4", "f2=2 f3=3 f4=1", "f1=-5 p1=-5"},
    {"fsel zero takes C", "fsel f1,f2,f3,f4", "f2=0 f3=1 f4=2", "f1=1"},
    {"fsel negative zero takes C", "fsel f1,f2,f3,f4", "f2=-0 f3=1 f4=2", "f1=1"},
    {"fsel negative takes B", "fsel f1,f2,f3,f4", "f2=-1 f3=1 f4=2", "f1=2"},
    {"fsel NaN takes B", "fsel f1,f2,f3,f4", "f2=nan f3=1 f4=2", "f1=2"},
    {"fres exact", "fres f1,f2", "f2=4", "f1=0.25 p1=0.25"},
    {"frsqrte exact", "frsqrte f1,f2", "f2=4 p1=9", "f1=0.5 p1=9"},
    {"fsqrt", ".long 0xFC20102C", "f2=2.25", "f1=1.5"},
    {"frsp keeps slot 1", "frsp f1,f2", "f2=0x1.00000001p+0 p1=9", "f1=1 p1=9"},
};

// fb1 is the raw 64-bit register. Conversions leave 0xFFF80000 in the high word and the integer in
// the low word, so -2.7 truncates to -2, 0xFFFFFFFE. NaN and values below the range give
// 0x80000000, and values above give 0x7FFFFFFF; 2147483647.5 truncates to that limit itself. fctiw
// rounds ties to even, 2.5 to 2 and 3.5 to 4. The dot forms copy FPSCR's top four bits to CR1:
// 0xA0000000 gives cr1=10.
const std::vector<rt_test::Case> kConversionsAndMoves = {
    {"fctiwz truncates", "fctiwz f1,f2", "f2=-2.7", "fb1=0xFFF80000FFFFFFFE"},
    {"fctiwz NaN", "fctiwz f1,f2", "f2=nan", "fb1=0xFFF8000080000000"},
    {"fctiwz too large", "fctiwz f1,f2", "f2=3e9", "fb1=0xFFF800007FFFFFFF"},
    {"fctiwz too small", "fctiwz f1,f2", "f2=-3e9", "fb1=0xFFF8000080000000"},
    {"fctiwz infinity", "fctiwz f1,f2", "f2=-inf", "fb1=0xFFF8000080000000"},
    {"fctiwz just below the limit", "fctiwz f1,f2", "f2=2147483647.5", "fb1=0xFFF800007FFFFFFF"},
    {"fctiw ties to even", "fctiw f1,f2; fctiw f3,f4", "f2=2.5 f4=3.5", "fb1=0xFFF8000000000002 fb3=0xFFF8000000000004"},
    {"fctiw negative", "fctiw f1,f2", "f2=-2.5", "fb1=0xFFF80000FFFFFFFE"},
    {"fctiw stored with stfiwx", "fctiwz f1,f2; stfiwx f1,0,r4", "f2=123.9 r4=0x80100000", "m32@80100000=123"},
    {"fneg", "fneg f1,f2", "f2=1.5 p1=9", "f1=-1.5 p1=9"},
    {"fneg zero", "fneg f1,f2", "f2=0", "f1=-0"},
    {"fabs", "fabs f1,f2", "f2=-1.5", "f1=1.5"},
    {"fnabs", "fnabs f1,f2", "f2=1.5", "f1=-1.5"},
    {"fmr", "fmr f1,f2", "f2=0.1 p1=9", "f1=0.1 p1=9"},
    {"fneg. copies FPSCR into CR1", "fneg. f1,f2", "f2=1 fpscr=0xA0000000", "f1=-1 cr1=10"},
    {"fadd. copies FPSCR into CR1", "fadd. f1,f2,f3", "f2=1 f3=1 fpscr=0x40000000", "f1=2 cr1=4"},
    {"fadds. copies FPSCR into CR1", "fadds. f1,f2,f3", "f2=1 f3=1 fpscr=0x10000000", "f1=2 cr1=1"},
};

// CR values are the four-bit field: 8 for less, 4 for greater, 2 for equal and 1 for unordered,
// and 0 compares equal to -0. The unordered compare also sets 0x1000 in FPSCR. The last case
// expects the FPSCR bit operations and mcrfs to leave both fpscr and cr2 as they were set.
const std::vector<rt_test::Case> kCompareAndStatus = {
    {"fcmpu less", "fcmpu cr1,f1,f2", "f1=1 f2=2", "cr1=8"},
    {"fcmpu greater", "fcmpu cr1,f1,f2", "f1=3 f2=2", "cr1=4"},
    {"fcmpu equal zeros", "fcmpu cr1,f1,f2", "f1=0 f2=-0", "cr1=2"},
    {"fcmpu unordered", "fcmpu cr6,f1,f2", "f1=nan f2=2", "cr6=1 fpscr=0x1000"},
    {"fcmpo", "fcmpo cr0,f1,f2", "f1=-inf f2=2", "cr0=8"},
    {"mffs", "mffs f1", "fpscr=0x12345678", "fb1=0x12345678"},
    {"mtfsf", "mtfsf 0xFF,f1", "fb1=0xFFF8000087654321", "fpscr=0x87654321"},
    {"fpscr bit ops ignored", "mtfsb1 3; mtfsb0 4; mtfsfi 7,1; mcrfs cr2,0", "fpscr=0x1234 cr2=5", "fpscr=0x1234 cr2=5"},
};

// All three tables go through check_cases in a single test.
TEST(Float, TranslatedCases) {
  rt_test::check_cases(rt_test::all_of(kArithmetic, kConversionsAndMoves, kCompareAndStatus));
}

}  // namespace
