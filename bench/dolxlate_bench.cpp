// dolxlate on a large DOL of real compiled PowerPC code: generated C sources
// (arithmetic, loops, switches with jump tables, floating point, calls and
// function-pointer tables) compiled with powerpc-linux-gnu-gcc -O2. Reports
// instructions translated per second and the peak memory of the run.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/guest_program.h"
#include "recomp/driver.h"
#include "tests/support/dol_builder.h"
#include "tests/support/ppc/ppc_toolchain.h"

namespace {

namespace fs = std::filesystem;

// 8 files of 1240 functions give 9920 functions, plus the main file that fills g_table and calls
// each file.
constexpr int kSourceFiles = 8;
constexpr int kFunctionsPerFile = 1240;
constexpr double kTargetRate = 2e6;          // instructions per second
// Peak memory is judged against 64 MiB for a DOL of about 4 MiB.
constexpr double kTargetPeakMiB = 64;        // for a 4 MiB DOL

using tl::bench::guest::fn;
using tl::bench::guest::Random;

// One generated function body; calls only functions defined before it.
std::string function_source(Random& rnd, int file, int index) {
  std::string name = fn(file, index);
  // rnd.next(n) draws from 0..n-1, so the multiplier is 3..52 and the shift 1..5.
  std::string s = "int " + name + "(int x, int y, struct S* s) {\n  int r = x * " +
                  std::to_string(3 + rnd.next(50)) + " + (y >> " + std::to_string(1 + rnd.next(5)) + ");\n";
  // Each function gets 3 to 7 blocks, each picked from seven shapes below.
  int blocks = 3 + rnd.next(5);
  for (int b = 0; b < blocks; b++) {
    switch (rnd.next(7)) {
      case 0:
        s += "  for (int i = 0; i < (x & " + std::to_string(7 + rnd.next(8)) +
             "); i++) r += s->c[i & 3] ^ (i * " + std::to_string(rnd.next(99)) + ");\n";
        break;
      case 1: {
        // Odd blocks use the computed goto and even blocks a switch, so both forms appear in one
        // function.
        if (b % 2) {
          // A computed goto: an absolute table of code addresses, as switch
          // statements of GameCube compilers look.
          std::string t = "t";
          t += std::to_string(b);  // ("t" + to_string trips a false -Wrestrict in GCC 12)
          // Only r & 7 values 0..4 index the five-entry table; 5..7 jump straight to the exit
          // label.
          s += "  { static void* const " + t + "[] = {&&" + t + "a, &&" + t + "b, &&" + t + "c, &&" + t +
               "d, &&" + t + "e};\n    if ((unsigned)(r & 7) < 5) goto *" + t + "[r & 7];\n    goto " + t +
               "x;\n";
          for (char c = 'a'; c <= 'e'; c++)
            s += "    " + t + c + ": r = r * " + std::to_string(2 + rnd.next(30)) + " + y; goto " + t + "x;\n";
          s += "    " + t + "x:; }\n";
          break;
        }
        // Cases 0..6 are listed and value 7 goes to default, giving the compiler a dense range to
        // turn into a jump table.
        s += "  switch ((r ^ y) & 7) {\n";
        for (int c = 0; c < 7; c++)
          s += "  case " + std::to_string(c) + ": r = r * " + std::to_string(2 + rnd.next(30)) + " + " +
               std::to_string(rnd.next(1000)) + "; break;\n";
        // to_string writes decimal digits after "0x", so a draw of 42 becomes the literal 0x42.
        s += "  default: r ^= 0x" + std::to_string(10 + rnd.next(80)) + "; }\n";
        break;
      }
      case 2:
        s += "  { float f = s->b * (float)r + " + std::to_string(rnd.next(9)) +
             ".5f; s->b = f; r += (int)(f * 0.25f); }\n";
        break;
      case 3:
        // A call targets a function with a lower index, so calls never form a cycle; function 0
        // has none and falls through to case 4.
        if (index > 0) {
          s += "  if (r > " + std::to_string(rnd.next(500)) + ") r = " + fn(file, rnd.next(index)) +
               "(r >> 2, y + " + std::to_string(b) + ", s);\n";
          break;
        }
        [[fallthrough]];
      case 4:
        s += "  s->a += r; s->c[" + std::to_string(rnd.next(4)) + "] = (short)(r >> " +
             std::to_string(rnd.next(16)) + ");\n";
        break;
      case 5:
        s += "  r = (r << " + std::to_string(1 + rnd.next(30)) + ") | ((unsigned)r >> " +
             std::to_string(1 + rnd.next(30)) + "); r = r / (y | 1) + r % 7;\n";
        break;
      default:
        // (r & 0xFF) % 16 stays in 0..15, the size of g_table, which main_source fills before any
        // function runs.
        s += "  if (y & 1) r = g_table[(r & 0xFF) % 16](r, x, s); else r -= s->a;\n";
        break;
    }
  }
  s += "  return r + s->c[y & 3];\n}\n\n";
  return s;
}

// The benchmark DOL, built once under the data folder.
bool build_input(const fs::path& dir, fs::path& dol_path) {
  dol_path = dir / "bench_program_v3.dol";
  // An existing file is reused as it is, so the sources are compiled only on the first run.
  if (fs::exists(dol_path)) return true;
  fs::create_directories(dir);
  // 17 is the seed offset added to each file's seed, so the functions drawn depend on it.
  const tl::bench::guest::Program program{kSourceFiles, kFunctionsPerFile, 17u, function_source};
  const std::string note = "compiling " + std::to_string(kSourceFiles + 1) + " generated sources (once)...";
  tl::test::DolRecipe recipe;
  if (!tl::bench::guest::compile(program, dir, note.c_str(), recipe)) return false;
  tl::bench::guest::write_dol(recipe, dol_path);
  return true;
}

// One dolxlate run: wall and CPU seconds, peak resident memory, the instruction count it reported,
// and whether it exited cleanly with a count.
struct Measure {
  double seconds = 0;
  double cpu_seconds = 0;
  double peak_mib = 0;
  unsigned long long instructions = 0;
  bool ok = false;
};

// One dolxlate run in a child process, so its peak memory is its own.
Measure run_once(const fs::path& dol, const fs::path& out_dir, bool comments) {
  Measure m;
  // The log sits beside the output folder and is overwritten by each run.
  fs::path log = out_dir.parent_path() / "dolxlate_bench.log";
  auto begin = std::chrono::steady_clock::now();
  pid_t pid = fork();
  // The child runs dolxlate and leaves with _exit, so the parent's atexit handlers and unflushed
  // stdio buffers are not run a second time; the log is closed first.
  if (pid == 0) {
    std::FILE* out = std::fopen(log.c_str(), "w");
    std::vector<std::string> args = {dol.string(), out_dir.string()};
    if (!comments) args.push_back("--no-comments");
    int code = recomp::run_dolxlate(args, out ? out : stdout, stderr);
    if (out) std::fclose(out);
    _exit(code);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 gives the child's own resource use; a failed fork or wait returns m with ok still false.
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return m;
  m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  // ru_maxrss is in kilobytes on Linux, so dividing by 1024 gives MiB.
  m.peak_mib = usage.ru_maxrss / 1024.0;
  // CPU time is user plus system time of the child.
  m.cpu_seconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                  usage.ru_stime.tv_usec / 1e6;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line))
    if (std::sscanf(line.c_str(), "translated %llu instructions", &m.instructions) == 1) break;
  // A run counts only if the child exited with status 0 and reported at least one instruction.
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0 && m.instructions > 0;
  return m;
}

}  // namespace

int main() {
  fs::path dir = tl::bench::data_dir() / "dolxlate";
  fs::path dol;
  if (!build_input(dir, dol)) return 1;
  double dol_mib = fs::file_size(dol) / (1024.0 * 1024.0);
  std::printf("input: %s (%.2f MiB)\n", dol.string().c_str(), dol_mib);

  // Each mode is run three times, without comments first and then with them.
  for (bool comments : {false, true}) {
    Measure best;
    for (int run = 0; run < 3; run++) {
      Measure m = run_once(dol, dir / "out", comments);
      if (!m.ok) {
        std::fprintf(stderr, "error: dolxlate run failed\n");
        return 1;
      }
      // The fastest run by CPU time is kept, but the peak is the largest of all runs: peaks of 50,
      // 52 and 51 MiB report 52 whichever run was fastest.
      double peak = std::max(best.peak_mib, m.peak_mib);
      if (!best.ok || m.cpu_seconds < best.cpu_seconds) best = m;
      best.peak_mib = peak;
    }
    // CPU time of the run (the machine may be shared); wall time for reference.
    double rate = best.instructions / best.cpu_seconds;
    std::printf("dolxlate %-16s %llu instructions, %.3f s CPU (%.3f s wall): %.2f M instructions/s "
                "(%.2fx the 2 M/s target), peak memory %.1f MiB (%.2fx the 64 MiB limit)\n",
                comments ? "(comments)" : "(--no-comments)", best.instructions, best.cpu_seconds, best.seconds,
                rate / 1e6, rate / kTargetRate, best.peak_mib, best.peak_mib / kTargetPeakMiB);
  }
  // Only the translated output is removed; the DOL and its sources stay for the next run.
  fs::remove_all(dir / "out");
  return 0;
}
