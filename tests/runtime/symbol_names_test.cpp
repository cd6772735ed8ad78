// Symbol names are input: whatever they hold, the generated code around them
// stays as it is. Names that end in a backslash or a trigraph, or hold quotes
// and control characters, are written into the function headers' comments and
// the function table; the program is compiled (with trigraphs on, as some
// compilers have them) and prints every name from the table.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/runtime/support/translated_cases.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SymbolNames, CannotBendTheGeneratedCode) {
  const std::string names[] = {
      "evil\\",               // a line continuation after the header comment
      "q\"uo?\?/te\\x?\?/",     // quotes, backslashes and trigraphs in a literal
      std::string("ctl\x01\x1b") + "?\x7f\\",
  };
  tl::test::TempDir dir;
  std::string map = dir.file("game.map");
  std::ofstream(map, std::ios::binary) << "80003100 " << names[0] << "\n8000310C " << names[1] << "\n80003110 "
                                       << names[2] << "\n";
  const char* source =
      ".globl _start\n_start:\n"
      "  bl fn_b\n"      // 80003100
      "  bl fn_c\n"      // 80003104
      "  blr\n"          // 80003108
      "fn_b: blr\n"      // 8000310C
      "fn_c: blr\n";     // 80003110
  const char* harness =
      "#include \"recomp_funcs.h\"\n#include <cstdio>\n"
      "int main() {\n"
      "  for (size_t i = 0; i < g_ggfq_func_count; i++) {\n"
      "    for (const char* c = g_ggfq_funcs[i].name; *c; c++) std::printf(\"%02X\", unsigned(*c) & 0xFF);\n"
      "    std::printf(\"\\n\");\n"
      "  }\n"
      "  PPCContext ctx = {};\n"
      "  f_80003100_evil_(ctx);\n"
      "  return 0;\n"
      "}\n";
  rt_test::RunResult run;
  std::string error;
  ASSERT_TRUE(rt_test::translate_and_run(source, harness, run, error, map, "-trigraphs")) << error;
  EXPECT_EQ(run.status, 0) << run.err;
  std::string expected;
  for (const std::string& name : names) {
    for (char c : name) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", unsigned(c) & 0xFF);
      expected += hex;
    }
    expected += "\n";
  }
  EXPECT_EQ(run.out, expected);

  // Ordinary characters stay; only what could end or continue the comment
  // is written as a hexadecimal escape.
  EXPECT_NE(run.generated.find("void f_80003100_evil_(PPCContext& ctx) { // evil\\x5C\n"
                               "    GGFQ_HOOK(0x80003100);\n"),
            std::string::npos)
      << run.generated;
  EXPECT_NE(run.generated.find("void f_8000310C_q_uo___te_x___(PPCContext& ctx) { // q\"uo?\?/te\\x?\?\\x2F\n"
                               "    GGFQ_HOOK(0x8000310C);\n"),
            std::string::npos)
      << run.generated;
  EXPECT_NE(run.generated.find("void f_80003110_ctl_____(PPCContext& ctx) { // ctl\\x01\\x1B?\\x7F\\x5C\n"
                               "    GGFQ_HOOK(0x80003110);\n"),
            std::string::npos)
      << run.generated;
}

}  // namespace
