// A generated PowerPC guest program for the benchmarks that translate or build
// one: C sources of many functions (each file's functions also stored in a
// table, so the data section holds code pointers) and a main file that calls
// into every table, compiled with powerpc-linux-gnu-gcc -O2.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/dol_builder.h"
#include "tests/support/ppc/ppc_toolchain.h"

namespace tl::bench::guest {

struct Random {
  uint32_t state;
  uint32_t next(uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  }
};

inline std::string fn(int file, int index) { return "fn_" + std::to_string(file) + "_" + std::to_string(index); }

// The shape of the program and the body of each function. `function_source`
// writes function `index` of `file`, calling only functions defined before
// it; `seed_offset` varies the numbers drawn for each file.
struct Program {
  int source_files;
  int functions_per_file;
  uint32_t seed_offset;
  std::function<std::string(Random&, int file, int index)> function_source;
};

// The C source of one file of functions and its table g_fns_<file>.
inline std::string file_source(const Program& program, int file) {
  Random rnd{uint32_t(file) * 7919u + program.seed_offset};
  std::string s =
      "struct S { int a; float b; short c[4]; };\n"
      "typedef int (*Fn)(int, int, struct S*);\n"
      "extern Fn g_table[16];\n";
  for (int i = 0; i < program.functions_per_file; i++) s += program.function_source(rnd, file, i);
  s += "Fn g_fns_" + std::to_string(file) + "[] = {\n";
  for (int i = 0; i < program.functions_per_file; i++) s += "  " + fn(file, i) + ",\n";
  return s + "};\n";
}

// _start: fills g_table from the files' tables and calls the last function
// of every file.
inline std::string main_source(const Program& program) {
  std::string s =
      "struct S { int a; float b; short c[4]; };\n"
      "typedef int (*Fn)(int, int, struct S*);\n";
  for (int f = 0; f < program.source_files; f++) s += "extern Fn g_fns_" + std::to_string(f) + "[];\n";
  s += "Fn g_table[16];\nstruct S g_state;\nvoid _start(void) {\n";
  for (int i = 0; i < 16; i++) {
    s += "  g_table[" + std::to_string(i) + "] = g_fns_" + std::to_string(i % program.source_files) + "[" +
         std::to_string(i * 37) + "];\n";
  }
  for (int f = 0; f < program.source_files; f++) {
    s += "  g_state.a += g_fns_" + std::to_string(f) + "[" + std::to_string(program.functions_per_file - 1) +
         "](1, 2, &g_state);\n";
  }
  return s + "  for (;;) {}\n}\n";
}

// The sources written into `dir` (gen_<n>.c, the main file last) and compiled
// into `recipe`; `note` is printed first, since this takes a while. False
// after printing the compiler's error.
inline bool compile(const Program& program, const std::filesystem::path& dir, const char* note,
                    tl::test::DolRecipe& recipe) {
  std::vector<std::string> sources;
  for (int f = 0; f <= program.source_files; f++) {
    std::filesystem::path path = dir / ("gen_" + std::to_string(f) + ".c");
    std::ofstream(path) << (f == program.source_files ? main_source(program) : file_source(program, f));
    sources.push_back(path.string());
  }
  std::printf("%s\n", note);
  std::fflush(stdout);
  std::string error;
  if (!tl::test::ppc::compile_program(sources, "-O2", tl::test::ppc::Layout{}, recipe, error)) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return false;
  }
  return true;
}

// `recipe` as a DOL file at `path`.
inline void write_dol(const tl::test::DolRecipe& recipe, const std::filesystem::path& path) {
  std::vector<uint8_t> bytes = tl::test::build_dol(recipe);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace tl::bench::guest
