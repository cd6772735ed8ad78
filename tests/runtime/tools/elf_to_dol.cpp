// elf_to_dol IN.elf OUT.dol: the DOL of a linked PowerPC program, for the
// build steps that translate test programs.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/ppc/ppc_toolchain.h"

// Exits with 2 on a wrong argument count and with 1 when conversion or writing fails; otherwise it
// exits with 0.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: elf_to_dol IN.elf OUT.dol\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  // The extra parentheses around the first iterator keep this a variable definition rather than a
  // function declaration. An input that cannot be opened reads as no bytes and reaches the
  // converter as an empty buffer.
  std::vector<uint8_t> elf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  tl::test::DolRecipe recipe;
  std::string error;
  if (!tl::test::ppc::elf_to_dol_recipe(elf, recipe, error)) {
    std::fprintf(stderr, "error: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<uint8_t> dol = tl::test::build_dol(recipe);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(dol.data()), std::streamsize(dol.size()));
  // A stream that failed to open also fails the write, so this one check covers both cases.
  if (!out) {
    std::fprintf(stderr, "error: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
