// Memory of a dolxlate run is bounded by the input, not by what it claims:
// 1,024 bounded bctrs in one function over one table of 65,536 entries (a
// DOL of 287 KB) translate into about 240 MB of text, none of which may be
// held at once. The run is a child process, so its peak is its own.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "recomp/driver.h"
#include "tests/support/disc_builder.h"
#include "tests/support/dol_builder.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kText = 0x80003100, kTable = 0x80020000;

// `bctrs` copies of "cmplwi r0,entries-1; lis r11,table@h; addi r11,r11,table@l;
// lwzx r12,r11,r0; mtctr r12; bctr" after a nop, and the table, whose entries
// run over every text word.
std::vector<uint8_t> switch_dol(uint32_t bctrs, uint32_t entries) {
  std::vector<uint32_t> words = {0x60000000u};
  for (uint32_t i = 0; i < bctrs; i++) {
    words.insert(words.end(), {0x28000000u | (entries - 1), 0x3D600000u | (kTable >> 16), 0x396B0000u | (kTable & 0xFFFF),
                               0x7D8B002Eu, 0x7D8903A6u, 0x4E800420u});
  }
  std::vector<uint32_t> table(entries);
  for (uint32_t j = 0; j < entries; j++) table[j] = kText + 4 * (j % uint32_t(words.size()));
  tl::test::DolRecipe recipe;
  recipe.sections.push_back({true, kText, tl::test::be_words(words)});
  recipe.sections.push_back({false, kTable, tl::test::be_words(table)});
  recipe.entry = kText;
  return tl::test::build_dol(recipe);
}

struct ChildRun {
  int code = -1;
  long peak_kib = 0;
  std::string out;
};

// dolxlate in a child process; funcs_000.cpp is a link to /dev/null, so the
// text is produced in full but not stored.
ChildRun run_child(const std::string& dol, const std::string& out_dir, const std::string& log) {
  fs::create_directories(out_dir);
  fs::create_symlink("/dev/null", fs::path(out_dir) / "funcs_000.cpp");
  ChildRun run;
  pid_t pid = fork();
  if (pid == 0) {
    std::FILE* out = std::fopen(log.c_str(), "w");
    int code = out ? recomp::run_dolxlate({dol, out_dir}, out, stderr) : 99;
    if (out) std::fclose(out);
    _exit(code);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return run;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peak_kib = usage.ru_maxrss;
  std::ifstream in(log);
  run.out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

TEST(DolxlateMemory, ManySwitchesOverOneHugeTableStayBounded) {
  tl::test::TempDir dir;
  std::string small = dir.file("small.dol"), big = dir.file("big.dol");
  ASSERT_TRUE(tl::test::write_bytes(small, switch_dol(1, 4)));
  std::vector<uint8_t> big_bytes = switch_dol(1024, 65536);
  ASSERT_LT(big_bytes.size(), 300u * 1024);
  ASSERT_TRUE(tl::test::write_bytes(big, big_bytes));

  // The same process with a tiny input: what a run costs before its input.
  ChildRun base = run_child(small, dir.file("out_small"), dir.file("small.log"));
  ASSERT_EQ(base.code, 0) << base.out;
  ChildRun run = run_child(big, dir.file("out_big"), dir.file("big.log"));
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("functions: 1, jump tables: 1024\ntranslated 6145 instructions, 0 unimplemented (0.00%)\n"),
            std::string::npos)
      << run.out;
  EXPECT_LT(run.peak_kib - base.peak_kib, 64 * 1024) << "peak " << run.peak_kib << " KiB, base " << base.peak_kib;
}

}  // namespace
