// A full game build with the platform kit: a generated PowerPC program of more
// than 1 MiB of code (compiled once with powerpc-linux-gnu-gcc -O2) is
// translated, compiled and linked by GameBuilder::build, once with one
// compile job (the process confined to one processor) and once with the
// default job count. Reports both wall times, their ratio, and the compile
// time per MiB of guest code, with the machine's load around the runs.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/guest_program.h"
#include "launcher/builder/game_builder.h"
#include "platform/process.h"
#include "platform/program.h"
#include "tests/support/dol_builder.h"
#include "tests/support/kit_folder.h"
#include "tests/support/ppc/ppc_toolchain.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSourceFiles = 4;
constexpr int kFunctionsPerFile = 900;
constexpr double kMinGuestMiB = 1.0;
constexpr double kTargetRatio = 1.8;  // default jobs against one, on two processors

using tl::bench::guest::fn;
using tl::bench::guest::Random;

// Integer and floating-point arithmetic, loops, switches, calls to earlier
// functions and through a table: the mix a game's code shows.
std::string function_source(Random& rnd, int file, int index) {
  std::string s = "int " + fn(file, index) + "(int x, int y, struct S* s) {\n  int r = x * " +
                  std::to_string(3 + rnd.next(50)) + " + (y >> " + std::to_string(1 + rnd.next(5)) + ");\n";
  int blocks = 4 + rnd.next(6);
  for (int b = 0; b < blocks; b++) {
    switch (rnd.next(6)) {
      case 0:
        s += "  for (int i = 0; i < (x & " + std::to_string(7 + rnd.next(8)) + "); i++) r += s->c[i & 3] ^ (i * " +
             std::to_string(rnd.next(99)) + ");\n";
        break;
      case 1:
        s += "  switch ((r ^ y) & 7) {\n";
        for (int c = 0; c < 7; c++) {
          s += "  case " + std::to_string(c) + ": r = r * " + std::to_string(2 + rnd.next(30)) + " + " +
               std::to_string(rnd.next(1000)) + "; break;\n";
        }
        s += "  default: r ^= " + std::to_string(10 + rnd.next(80)) + "; }\n";
        break;
      case 2:
        s += "  { float f = s->b * (float)r + " + std::to_string(rnd.next(9)) +
             ".5f; s->b = f; r += (int)(f * 0.25f); }\n";
        break;
      case 3:
        if (index > 0) {
          s += "  if (r > " + std::to_string(rnd.next(500)) + ") r = " + fn(file, rnd.next(index)) + "(r >> 2, y + " +
               std::to_string(b) + ", s);\n";
          break;
        }
        [[fallthrough]];
      case 4:
        s += "  s->a += r; s->c[" + std::to_string(rnd.next(4)) + "] = (short)(r >> " + std::to_string(rnd.next(16)) +
             ");\n";
        break;
      default:
        s += "  r = (r << " + std::to_string(1 + rnd.next(30)) + ") | ((unsigned)r >> " +
             std::to_string(1 + rnd.next(30)) + "); r = r / (y | 1) + r % 7;\n";
        s += "  if (y & 1) r = g_table[(r & 0xFF) % 16](r, x, s); else r -= s->a;\n";
        break;
    }
  }
  return s + "  return r + s->c[y & 3];\n}\n\n";
}

// game_data/sys/main.dol of the generated program, made once and kept.
bool make_game_data(const fs::path& dir, double& guest_mib) {
  fs::path dol_path = dir / "game_data" / "sys" / "main.dol";
  fs::path size_path = dir / "guest_code_bytes";
  if (!fs::exists(dol_path) || !fs::exists(size_path)) {
    fs::create_directories(dol_path.parent_path());
    const tl::bench::guest::Program program{kSourceFiles, kFunctionsPerFile, 29u, function_source};
    tl::test::DolRecipe recipe;
    if (!tl::bench::guest::compile(program, dir, "compiling the generated guest program (once)...", recipe)) {
      return false;
    }
    size_t code = 0;
    for (const auto& section : recipe.sections) code += section.is_text ? section.data.size() : 0;
    tl::bench::guest::write_dol(recipe, dol_path);
    std::ofstream(size_path) << code;
  }
  size_t code = 0;
  std::ifstream(size_path) >> code;
  guest_mib = double(code) / 1048576.0;
  return true;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

struct Run {
  bool ok = false;
  double seconds = 0;
  double compile_seconds = 0;  // from the first compile report to "Linking"
  std::string jobs_line;
};

Run build_once(const builder::BuildKit& kit, const std::string& game_data, const std::string& exe) {
  Run run;
  builder::GameBuilder game_builder;
  std::atomic<bool> cancel{false};
  auto start = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point compile_start{}, link_start{};
  auto progress = [&](const std::string& text, double) {
    if (text.rfind("Compiling the game (0 of", 0) == 0) compile_start = std::chrono::steady_clock::now();
    if (text == "Linking") link_start = std::chrono::steady_clock::now();
  };
  std::string error;
  run.ok = game_builder.build(kit, game_data, exe, progress, cancel, error);
  run.seconds = tl::bench::seconds_since(start);
  if (!run.ok) {
    std::fprintf(stderr, "error: %s\n", error.c_str());
    return run;
  }
  run.compile_seconds = std::chrono::duration<double>(link_start - compile_start).count();
  std::ifstream log(game_builder.log_path);
  for (std::string line; std::getline(log, line);) {
    if (line.find("] compiling ") != std::string::npos) run.jobs_line = line.substr(line.find("] ") + 2);
  }
  return run;
}

}  // namespace

int main() {
  fs::path dir = tl::bench::data_dir() / "build_bench";
  double guest_mib = 0;
  if (!make_game_data(dir, guest_mib)) return 1;
  std::printf("guest program: %.2f MiB of code\n", guest_mib);
  std::fflush(stdout);
  if (guest_mib < kMinGuestMiB) std::printf("warning: less guest code than %.1f MiB\n", kMinGuestMiB);

  tl::test::TempDir temp;
  std::string kit_dir = temp.file("build-kit");
  std::string error;
  if (!tl::test::make_kit_folder(kit_dir, tl::test::build_tree_kit_inputs(), error)) return tl::bench::fail(error);
  builder::BuildKit kit;
  if (!builder::load_build_kit(kit_dir, kit, error)) return tl::bench::fail(error);
  std::string cxxflags;
  for (const std::string& flag : kit.cxxflags) cxxflags += " " + flag;
  std::printf("kit: %s%s\n", kit.compiler.c_str(), cxxflags.c_str());
  const std::string game_data = (dir / "game_data").string();
  const std::string exe = temp.file(std::string("TinLantern-Game") + platform::exe_suffix());

  cpu_set_t all;
  sched_getaffinity(0, sizeof all, &all);
  const int processors = CPU_COUNT(&all);
  std::printf("load average before: %s (%d processors)\n", load_average().c_str(), processors);

  // One job: the builder and everything it starts confined to one processor.
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  sched_setaffinity(0, sizeof one, &one);
  Run single = build_once(kit, game_data, exe);
  sched_setaffinity(0, sizeof all, &all);
  if (!single.ok) return 1;
  std::printf("one job:      %7.1f s wall (compile %.1f s)  [%s]\n", single.seconds, single.compile_seconds,
              single.jobs_line.c_str());
  std::fflush(stdout);

  Run parallel = build_once(kit, game_data, exe);
  if (!parallel.ok) return 1;
  std::printf("default jobs: %7.1f s wall (compile %.1f s)  [%s]\n", parallel.seconds, parallel.compile_seconds,
              parallel.jobs_line.c_str());
  std::printf("load average after: %s\n", load_average().c_str());

  double ratio = single.seconds / parallel.seconds;
  std::printf("speed-up of the default job count: %.2fx (target >= %.1fx on 2 processors)%s\n", ratio, kTargetRatio,
              processors >= 2 ? (ratio >= kTargetRatio ? "  ok" : "  BELOW TARGET") : "  (one processor: not judged)");
  std::printf("compile time per MiB of guest code: %.1f s with one job, %.1f s with %d jobs\n",
              single.compile_seconds / guest_mib, parallel.compile_seconds / guest_mib,
              std::min(processors, 16));
  return 0;
}
