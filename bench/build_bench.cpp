// What a game build costs with the platform kit, and what the kit's compiler
// flags buy. A generated PowerPC program (compiled once with
// powerpc-linux-gnu-gcc -O2) is translated by dolxlate; then, all measured in
// the same run, so that a shared machine's load falls on every figure alike:
//
//  1. the generated files: their sizes, and for each flag set of the table
//     below the processor time of compiling them one after the other (per
//     MiB of guest code, and the largest file's share);
//  2. for each flag set, the speed of the translated benchmark's workload
//     (bench/translated) built with it, against the kit's own flags;
//  3. the runtime headers' own cost: a file that only includes them, and the
//     compiler's time report of the largest generated file;
//  4. whole builds by GameBuilder::build with the kit: one compile job (the
//     process confined to one processor) and the default job count, wall
//     time and their ratio (the builder runs its jobs at a lower priority,
//     so on a loaded machine these wait for the neighbours);
//  5. the kit through ccache: a first build into an empty cache of its own,
//     and a second build of the same disc, wall time and their ratio.
//
// TL_BUILD_BENCH_FUNCTIONS sets the program's size (functions; default 1024,
// about 0.6 MiB of code in four generated files of 256 functions, so that two
// jobs can share the compile evenly; a smaller program has its largest file
// bound the speed-up of more jobs); figures are per MiB of guest code.
// TL_BUILD_BENCH_FLAGS="name=flags;..." compares other flag sets.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "bench/guest_program.h"
#include "launcher/builder/game_builder.h"
#include "launcher/builder/kit.h"
#include "platform/program.h"
#include "tests/support/dol_builder.h"
#include "tests/support/kit_folder.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr double kTargetRatio = 1.8;        // default jobs against one, on two processors
constexpr double kCacheTarget = 5.0;        // a second build through ccache against the first
constexpr double kRunSpeedTolerance = 1.1;  // "within 10% of -O2"

// The flag sets compared: each replaces the kit's "-O2" token. The first is
// the kit's own and the reference of every ratio.
struct FlagSet {
  const char* name;
  const char* flags;
};
const FlagSet kFlagSets[] = {
    {"-O2", "-O2"},
    {"-O1", "-O1"},
    {"-Os", "-Os"},
    // -O2 without the passes that take the largest shares of a large
    // generated file's time among those -O1 does not run (dominator
    // optimisations with their jump threading, partial redundancy
    // elimination, value range propagation: by -ftime-report).
    {"-O2 lean", "-O2 -fno-tree-dominator-opts -fno-tree-pre -fno-tree-vrp"},
};

// The flag sets to compare: the table above, or TL_BUILD_BENCH_FLAGS
// ("name=flags;name=flags...") after the kit's own -O2.
std::vector<FlagSet> flag_sets() {
  static std::vector<std::string> text;  // owns what the sets point into
  const char* env = std::getenv("TL_BUILD_BENCH_FLAGS");
  if (!env || !*env) return std::vector<FlagSet>(std::begin(kFlagSets), std::end(kFlagSets));
  std::vector<std::pair<std::string, std::string>> pairs = {{"-O2", "-O2"}};
  std::string list = env;
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    const size_t eq = item.find('=');
    if (eq != std::string::npos) pairs.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    start = end + 1;
  }
  text.clear();
  text.reserve(pairs.size() * 2);
  std::vector<FlagSet> sets;
  for (const auto& [name, flags] : pairs) {
    text.push_back(name);
    text.push_back(flags);
    sets.push_back({text[text.size() - 2].c_str(), text.back().c_str()});
  }
  return sets;
}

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

int program_functions() {
  const char* text = std::getenv("TL_BUILD_BENCH_FUNCTIONS");
  const int n = text && *text ? std::atoi(text) : 1024;
  return std::max(n, 64);
}

// game_data/sys/main.dol of the generated program, made once per size and kept.
bool make_game_data(const fs::path& dir, double& guest_mib) {
  fs::path dol_path = dir / "game_data" / "sys" / "main.dol";
  fs::path size_path = dir / "guest_code_bytes";
  if (!fs::exists(dol_path) || !fs::exists(size_path)) {
    fs::create_directories(dol_path.parent_path());
    const int functions = program_functions();
    const int files = (functions + 499) / 500;
    const tl::bench::guest::Program program{files, (functions + files - 1) / files, 29u, function_source};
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

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A process run to its end: exit status and the processor time (user +
// system) it and its children took.
struct Ran {
  bool ok = false;
  double cpu = 0;
};

// Runs `args` in `dir` with standard output and error into `out_path`.
Ran run(const std::vector<std::string>& args, const std::string& out_path, const std::string& dir = "") {
  Ran r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return r;
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return r;
  auto seconds = [](const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
  r.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

std::vector<std::string> words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The kit's compile flags with its "-O2" replaced by `flags`.
std::vector<std::string> with_flags(const builder::BuildKit& kit, const std::string& flags) {
  std::vector<std::string> out;
  for (const std::string& f : kit.cxxflags) {
    if (f == "-O2") {
      for (const std::string& w : words(flags)) out.push_back(w);
    } else {
      out.push_back(f);
    }
  }
  return out;
}

// The compile command of the builder for one source, with `cxxflags`.
std::vector<std::string> compile_command(const builder::BuildKit& kit, const std::vector<std::string>& cxxflags,
                                         const std::string& gen, const std::string& source,
                                         const std::string& object) {
  std::vector<std::string> args = {kit.compiler};
  args.insert(args.end(), kit.compiler_flags.begin(), kit.compiler_flags.end());
  args.insert(args.end(), cxxflags.begin(), cxxflags.end());
  args.insert(args.end(), {"-I" + gen, "-c", source, "-o", object});
  return args;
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

struct Workload {
  std::string name;
  std::string data;  // game data folder (sys/main.dol)
};

std::vector<Workload> workloads() {
  std::vector<Workload> out;
  std::string list = TL_BUILD_BENCH_WORKLOADS;
  for (size_t start = 0; start < list.size();) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string item = list.substr(start, end - start);
    size_t bar = item.find('|');
    if (bar != std::string::npos) out.push_back({item.substr(0, bar), item.substr(bar + 1)});
    start = end + 1;
  }
  return out;
}

// Builds `data`'s main.dol into `exe` with the kit's commands (the
// recompiler, one compile per generated file, the link), run one after the
// other at this process's priority: the builder would run its jobs at a
// lower one, which on a shared machine measures the neighbours.
bool build_direct(const builder::BuildKit& kit, const std::string& data, const std::string& work,
                  const std::string& exe) {
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(work + "/obj");
  const std::string gen = work + "/gen";
  if (!run({kit.recomp, data + "/sys/main.dol", gen, "--no-comments"}, work + "/recomp.log").ok) return false;
  std::vector<std::string> objects;
  for (const auto& entry : fs::directory_iterator(gen)) {
    if (entry.path().extension() != ".cpp") continue;
    objects.push_back(work + "/obj/" + entry.path().stem().string() + ".o");
    if (!run(compile_command(kit, kit.cxxflags, gen, entry.path().string(), objects.back()), work + "/compile.log",
             gen)
             .ok) {
      return false;
    }
  }
  const std::vector<std::string> link = builder::link_command(kit, objects, exe);
  return run(link, work + "/link.log", work).ok;
}

// Processor time of the workload parts built with `kit` (best of three runs
// each, start-up part excluded), and their output, appended to `output`.
bool workload_seconds(const builder::BuildKit& kit, const std::string& temp, double& seconds, std::string& output) {
  seconds = 0;
  for (const Workload& w : workloads()) {
    const std::string exe = temp + "/workload_" + w.name;
    if (!build_direct(kit, w.data, temp + "/workload_build", exe)) {
      std::fprintf(stderr, "error: building the workload part %s failed; see %s/workload_build\n", w.name.c_str(),
                   temp.c_str());
      return false;
    }
    double best = 0;
    for (int i = 0; i < 3; i++) {
      Ran r = run({exe, "--data", w.data}, temp + "/workload.out");
      if (!r.ok) return false;
      if (i == 0 || r.cpu < best) best = r.cpu;
    }
    output += read_file(temp + "/workload.out");
    if (w.name != "startup") seconds += best;
  }
  return true;
}

// The compiler's time report (-ftime-report) of `args`: its phases of at
// least 2% of the total, largest first.
std::vector<std::pair<double, std::string>> time_report(std::vector<std::string> args, const std::string& out) {
  args.insert(args.begin() + 1, "-ftime-report");
  run(args, out);
  std::vector<std::pair<double, std::string>> phases;
  std::ifstream in(out);
  double total = 0;
  for (std::string line; std::getline(in, line);) {
    // " phase name   :   1.23 ( 12%)   0.01 (  1%)   1.25 ( 11%)  1234k ( 1%)"
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    std::istringstream rest(line.substr(colon + 1));
    double user = 0;
    if (!(rest >> user)) continue;
    if (name == "TOTAL") {
      total = user;
      continue;
    }
    phases.emplace_back(user, name);
  }
  std::sort(phases.rbegin(), phases.rend());
  std::vector<std::pair<double, std::string>> big;
  for (const auto& p : phases) {
    if (total > 0 && p.first >= 0.02 * total) big.emplace_back(p.first / total, p.second);
  }
  return big;
}

}  // namespace

int main() {
  fs::path dir = tl::bench::data_dir() / ("build_bench_" + std::to_string(program_functions()));
  fs::create_directories(dir);
  double guest_mib = 0;
  if (!make_game_data(dir, guest_mib)) return 1;
  std::printf("guest program: %d functions, %.3f MiB of code\n", program_functions(), guest_mib);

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
  std::fflush(stdout);

  // 1. The generated files, compiled one after the other with each flag set.
  const std::string gen = temp.file("gen");
  if (!run({kit.recomp, game_data + "/sys/main.dol", gen, "--no-comments"}, temp.file("recomp.log")).ok) {
    return tl::bench::fail("dolxlate failed; see " + temp.file("recomp.log"));
  }
  std::vector<std::string> sources;
  for (const auto& entry : fs::directory_iterator(gen)) {
    if (entry.path().extension() == ".cpp") sources.push_back(entry.path().string());
  }
  std::sort(sources.begin(), sources.end());
  std::vector<double> sizes;
  for (const std::string& s : sources) sizes.push_back(double(fs::file_size(s)) / 1e6);
  std::vector<double> sorted_sizes = sizes;
  std::sort(sorted_sizes.begin(), sorted_sizes.end());
  double total_size = 0;
  for (double s : sizes) total_size += s;
  const size_t largest = size_t(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
  std::printf("\n%zu generated files, %.1f MB (%.1f MB per MiB of guest code): smallest %.2f MB, median %.2f MB, "
              "largest %.2f MB (%s, %.0f%% of the text)\n",
              sources.size(), total_size, total_size / guest_mib, sorted_sizes.front(),
              sorted_sizes[sorted_sizes.size() / 2], sorted_sizes.back(),
              fs::path(sources[largest]).filename().c_str(), 100.0 * sizes[largest] / total_size);

  std::printf("\n%-18s %21s %10s %13s %12s %10s\n", "flags", "compile CPU (less)", "per MiB", "largest file",
              "run CPU", "run speed");
  double reference_compile = 0, reference_run = 0;
  std::string reference_output;
  struct Outcome {
    std::string name;
    double compile = 0, run = 0;
  };
  std::vector<Outcome> outcomes;
  for (const FlagSet& set : flag_sets()) {
    const std::vector<std::string> flags = with_flags(kit, set.flags);
    double compile = 0, largest_cpu = 0;
    for (size_t i = 0; i < sources.size(); i++) {
      Ran r = run(compile_command(kit, flags, gen, sources[i], temp.file("file.o")), temp.file("compile.log"), gen);
      if (!r.ok) return tl::bench::fail(std::string("compiling with ") + set.flags + " failed; see " + temp.file("compile.log"));
      compile += r.cpu;
      if (i == largest) largest_cpu = r.cpu;
    }
    builder::BuildKit variant = kit;
    variant.cxxflags = flags;
    double run_cpu = 0;
    std::string output;
    if (!workload_seconds(variant, temp.path(), run_cpu, output)) return tl::bench::fail("the workload failed");
    if (outcomes.empty()) {
      reference_compile = compile;
      reference_run = run_cpu;
      reference_output = output;
    } else if (output != reference_output) {
      return tl::bench::fail(std::string("the workload built with ") + set.flags + " prints something else");
    }
    outcomes.push_back({set.name, compile, run_cpu});
    std::printf("%-18s %7.1f s %5.2fx %8.1f s %8.0f%% %10.3f s %9.2fx\n", set.name, compile,
                reference_compile / compile, compile / guest_mib, 100.0 * largest_cpu / compile, run_cpu,
                reference_run / run_cpu);
    std::fflush(stdout);
  }
  // The cheapest compile whose code runs within 10% of the kit's.
  const Outcome* cheapest = &outcomes.front();
  for (const Outcome& o : outcomes) {
    if (o.run <= reference_run * kRunSpeedTolerance && o.compile < cheapest->compile) cheapest = &o;
  }
  std::printf("cheapest compile whose code runs within 10%% of %s: %s (%.2fx less compile time)\n",
              outcomes.front().name.c_str(), cheapest->name.c_str(), reference_compile / cheapest->compile);

  // 3. The runtime headers alone, once per generated file, and where the
  //    compiler spends its time on the largest file.
  const std::string headers_only = temp.file("headers_only.cpp");
  std::ofstream(headers_only) << "#include \"recomp_funcs.h\"\n";
  const std::vector<std::string> kit_flags = with_flags(kit, "-O2");
  Ran headers = run(compile_command(kit, kit_flags, gen, headers_only, temp.file("file.o")), temp.file("compile.log"),
                    gen);
  if (headers.ok) {
    std::printf("\nthe headers alone (recomp_funcs.h with the runtime's): %.2f s a file, %.1f s for %zu files, "
                "%.1f%% of the -O2 compile\n",
                headers.cpu, headers.cpu * double(sources.size()), sources.size(),
                100.0 * headers.cpu * double(sources.size()) / reference_compile);
  }
  std::printf("compiler phases of %s at -O2 (share of its time):\n", fs::path(sources[largest]).filename().c_str());
  for (const auto& [share, name] :
       time_report(compile_command(kit, kit_flags, gen, sources[largest], temp.file("file.o")), temp.file("report"))) {
    std::printf("  %5.1f%%  %s\n", 100.0 * share, name.c_str());
  }
  std::fflush(stdout);

  // 4. Whole builds: one job (the builder and everything it starts confined
  //    to one processor), then the default job count.
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; cpu++) {
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &one);
      break;
    }
  }
  std::printf("\n");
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
  double ratio = single.seconds / parallel.seconds;
  std::printf("speed-up of the default job count: %.2fx (target >= %.1fx on 2 processors)%s\n", ratio, kTargetRatio,
              processors >= 2 ? (ratio >= kTargetRatio ? "  ok" : "  BELOW TARGET") : "  (one processor: not judged)");
  std::printf("compile wall time per MiB of guest code: %.1f s with one job, %.1f s with %d jobs\n",
              single.compile_seconds / guest_mib, parallel.compile_seconds / guest_mib, std::min(processors, 16));
  std::fflush(stdout);

  // 5. Through ccache, with a cache of this run's own.
  const char* ccache = "/usr/bin/ccache";
  if (access(ccache, X_OK) != 0) {
    std::printf("\nccache: not installed, not measured\n");
  } else {
    const std::string cache = temp.file("ccache");
    fs::create_directories(cache);
    std::ofstream(cache + "/ccache.conf") << "";
    setenv("CCACHE_DIR", cache.c_str(), 1);
    setenv("CCACHE_CONFIGPATH", (cache + "/ccache.conf").c_str(), 1);
    builder::BuildKit cached = kit;
    cached.compiler = ccache;
    cached.compiler_flags.insert(cached.compiler_flags.begin(), kit.compiler);
    Run first = build_once(cached, game_data, exe);
    Run second = build_once(cached, game_data, exe);
    if (!first.ok || !second.ok) return 1;
    const double cache_ratio = first.seconds / second.seconds;
    std::printf("\nthrough ccache: first build %.1f s, second build of the same disc %.1f s wall: %.1fx "
                "(target >= %.0fx)%s\n",
                first.seconds, second.seconds, cache_ratio, kCacheTarget,
                cache_ratio >= kCacheTarget ? "  ok" : "  BELOW TARGET");
  }
  std::printf("load average after: %s\n", load_average().c_str());
  return 0;
}
