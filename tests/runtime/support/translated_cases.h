// Table-driven tests of translated code: each case is a Gekko assembly
// snippet with the state it starts from and the state it must leave. All
// cases of a table are assembled into one program, translated with the
// recompiler library, compiled with the host compiler (-fwrapv) against the
// reference runtime and run once; every mismatch is a test failure naming the
// case.
//
// State items are "name=value" separated by blanks:
//   rN, lr, ctr, fpscr, msr, srr0, srr1, gqrN, cr (32-bit image), crN (one field),
//   ca, ov, so                                  integers (decimal, 0x hex, -n)
//   fN, pN (paired slot 1)                      doubles ("1.5", "-0", "nan", "inf", "0x1p-3")
//   fbN, pbN                                    the 64-bit patterns of fN, pN
//   m8@ADDR, m16@ADDR, m32@ADDR, m64@ADDR       big-endian memory (ADDR in hex)
//   mf@ADDR, md@ADDR                            a float or double in memory
// Before `given` is applied every register is 0, MSR has FP enabled and r1
// points at a stack near the top of RAM.
#pragma once

#include <string>
#include <vector>

namespace rt_test {

struct Case {
  std::string name;
  std::string source;  // instructions, ';' or newline separated; a blr is appended
  std::string given;
  std::string expect;
};

// Runs every case and records a failure for each wrong or missing result.
void check_cases(const std::vector<Case>& cases);

// Several tables as one, so that a test program compiles its code once.
template <typename... Tables>
std::vector<Case> all_of(const Tables&... tables) {
  std::vector<Case> cases;
  (cases.insert(cases.end(), tables.begin(), tables.end()), ...);
  return cases;
}

// Assembles `source` into a program, translates it and compiles it with
// `main_source` (a C++ file that includes "recomp_funcs.h"); runs it and
// returns its exit status, standard output and standard error. False with
// `error` when a step before running fails.
// `map_path` is the symbol map given to discovery, `extra_flags` go to the
// host compiler; `generated` receives the text of funcs_000.cpp.
struct RunResult {
  int status = -1;
  std::string out, err;
  std::string generated;
};
bool translate_and_run(const std::string& source, const std::string& main_source, RunResult& result,
                       std::string& error, const std::string& map_path = "", const std::string& extra_flags = "");

}  // namespace rt_test
