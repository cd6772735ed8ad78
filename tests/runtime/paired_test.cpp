// Paired-single instructions run as translated code. The assembler writes
// frD,frA,frC,frB for the four-operand forms (ps_madd, ps_sum0, ...); the
// expected values follow the fields as decoded.
#include <gtest/gtest.h>

#include "tests/runtime/support/translated_cases.h"

namespace {

// Sources used by most cases: f2 = (1, 2), f3 = (3, 4), f4 = (5, 6).
const char* const kSources = "f2=1 p2=2 f3=3 p3=4 f4=5 p4=6";

// Appends more items after the shared sources. parse_items splits on whitespace and check_cases
// sets given items in table order, so an item repeated here is set after its kSources value and
// wins.
std::string with_sources(const std::string& more) { return std::string(kSources) + " " + more; }

// Each case is a name, the assembly, the given items and the expected items. Only the expected
// items are read back, so registers left unlisted are not checked. Operands follow the decoded
// order noted above: ps_madd f1,f2,f3,f4 is f2*f3+f4, giving 1*3+5=8 and 2*4+6=14. ps_sum0 puts
// f2's slot 0 plus f4's slot 1 (1+6=7) in slot 0 and f3's slot 1 (4) in slot 1. ps_sel takes f3
// where f2 is at least 0 and f4 otherwise, so -1 takes 5 and 0 takes 4.
const std::vector<rt_test::Case> kArithmetic = {
    {"ps_add", "ps_add f1,f2,f3", kSources, "f1=4 p1=6"},
    {"ps_sub", "ps_sub f1,f2,f3", kSources, "f1=-2 p1=-2"},
    {"ps_mul uses C", "ps_mul f1,f2,f3", kSources, "f1=3 p1=8"},
    {"ps_div", "ps_div f1,f2,f3", kSources, "f1=0x1.555556p-2 p1=0.5"},
    {"ps_madd", "ps_madd f1,f2,f3,f4", kSources, "f1=8 p1=14"},
    {"ps_msub", "ps_msub f1,f2,f3,f4", kSources, "f1=-2 p1=2"},
    {"ps_nmadd", "ps_nmadd f1,f2,f3,f4", kSources, "f1=-8 p1=-14"},
    {"ps_nmsub", "ps_nmsub f1,f2,f3,f4", kSources, "f1=2 p1=-2"},
    {"ps_sum0", "ps_sum0 f1,f2,f3,f4", kSources, "f1=7 p1=4"},
    {"ps_sum1", "ps_sum1 f1,f2,f3,f4", kSources, "f1=3 p1=7"},
    {"ps_muls0", "ps_muls0 f1,f2,f3", kSources, "f1=3 p1=6"},
    {"ps_muls1", "ps_muls1 f1,f2,f3", kSources, "f1=4 p1=8"},
    {"ps_madds0", "ps_madds0 f1,f2,f3,f4", kSources, "f1=8 p1=12"},
    {"ps_madds1", "ps_madds1 f1,f2,f3,f4", kSources, "f1=9 p1=14"},
    {"ps_sel", "ps_sel f1,f2,f3,f4", "f2=-1 p2=0 f3=3 p3=4 f4=5 p4=6", "f1=5 p1=4"},
    {"ps_res", "ps_res f1,f2", "f2=4 p2=0.5", "f1=0.25 p1=2"},
    {"ps_rsqrte", "ps_rsqrte f1,f2", "f2=4 p2=16", "f1=0.5 p1=0.25"},
    {"rounds both slots", "ps_add f1,f2,f3", "f2=1 p2=0x1p-30 f3=0x1p-30 p3=1", "f1=1 p1=1"},
    {"destination is every source", "ps_madd f1,f1,f1,f1", "f1=2 p1=3", "f1=6 p1=12"},
    {"ps_add. copies FPSCR into CR1", "ps_add. f1,f2,f3", with_sources("fpscr=0x40000000"), "f1=4 cr1=4"},
};

// Compares write a 4-bit CR field: 8 for less, 4 for greater, 2 for equal and 1 for unordered. So
// 1 against 3 gives 8, 4 against 4 gives 2, and a NaN gives 1. In the raw-encoded last case, the
// expected 8 is neither the preset 5 nor FPSCR's top nibble 4.
const std::vector<rt_test::Case> kMovesAndCompares = {
    {"ps_neg", "ps_neg f1,f2", kSources, "f1=-1 p1=-2"},
    {"ps_abs", "ps_abs f1,f2", "f2=-1 p2=2", "f1=1 p1=2"},
    {"ps_nabs", "ps_nabs f1,f2", "f2=-1 p2=2", "f1=-1 p1=-2"},
    {"ps_mr", "ps_mr f1,f2", kSources, "f1=1 p1=2"},
    {"ps_mr rounds", "ps_mr f1,f2", "f2=0.1 p2=0.1", "f1=0x1.99999ap-4 p1=0x1.99999ap-4"},
    {"ps_merge00", "ps_merge00 f1,f2,f3", kSources, "f1=1 p1=3"},
    {"ps_merge01", "ps_merge01 f1,f2,f3", kSources, "f1=1 p1=4"},
    {"ps_merge10", "ps_merge10 f1,f2,f3", kSources, "f1=2 p1=3"},
    {"ps_merge11", "ps_merge11 f1,f2,f3", kSources, "f1=2 p1=4"},
    {"ps_merge10 swaps in place", "ps_merge10 f1,f1,f1", "f1=1 p1=2", "f1=2 p1=1"},
    {"ps_cmpu0", "ps_cmpu0 cr1,f2,f3", kSources, "cr1=8"},
    {"ps_cmpo0 greater", "ps_cmpo0 cr1,f3,f2", kSources, "cr1=4"},
    {"ps_cmpu1", "ps_cmpu1 cr2,f2,f3", "f2=9 p2=4 f3=1 p3=4", "cr2=2"},
    {"ps_cmpo1 unordered", "ps_cmpo1 cr7,f2,f3", "p2=nan p3=4", "cr7=1"},
    {"ps_cmpu0. writes no CR1", ".long 0x10822001", "f4=1 cr1=5 fpscr=0x40000000", "cr1=8"},
};

// Runs the list all_of makes of both tables through check_cases, which builds and runs them as one
// translated program.
TEST(Paired, TranslatedCases) { rt_test::check_cases(rt_test::all_of(kArithmetic, kMovesAndCompares)); }

}  // namespace
