// Translated code against the PowerPC emulator: a workload of three parts
// (checksums, sorting, a floating-point kernel), each a program run under
// qemu-ppc and as code translated by dolxlate and linked with the reference
// runtime (all built by CMake). Checks that both print the same and reports
// the speed ratio per part and over the whole; the target is at least 3x.
//
// Times are the processor time of whole processes, start-up included on both
// sides (the programs are started directly, without a shell). A part named
// "startup" that only prints measures that start-up; the figures without it
// are printed as well.
#include <sys/resource.h>
#include <sys/time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "bench/run_program.h"
#include "tests/runtime/support/guest_programs.h"

namespace {

using Part = tl::test::GuestProgram;

std::vector<Part> parts() { return tl::test::parse_guest_programs(TL_WORKLOAD_PARTS); }

struct Timing {
  double seconds = 0;
  std::string out;
  bool ok = false;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Processor time (user + system) of the finished child processes so far.
double children_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Best of `runs` processor times of `args` (the machine may be shared, so
// wall-clock time would measure the neighbours too), with its output.
Timing time_command(const std::vector<std::string>& args, const std::string& out_path, int runs) {
  Timing t;
  for (int i = 0; i < runs; i++) {
    double start = children_cpu_seconds();
    bool ok = tl::bench::run_to_file(args, out_path);
    double seconds = children_cpu_seconds() - start;
    if (!ok) return t;
    if (i == 0 || seconds < t.seconds) t.seconds = seconds;
  }
  t.out = read_file(out_path);
  t.ok = true;
  return t;
}

}  // namespace

int main() {
  const std::string work = TL_BENCH_WORK_DIR;
  double emulated_total = 0, translated_total = 0, emulated_start = 0, translated_start = 0;
  int timed_parts = 0;
  for (const Part& p : parts()) {
    Timing emulated = time_command({TL_QEMU_PPC, "-cpu", "750", p.elf}, work + "/qemu.txt", 5);
    Timing translated = time_command({p.translated, "--data", p.data}, work + "/translated.txt", 5);
    if (!emulated.ok || !translated.ok) {
      std::fprintf(stderr, "error: a run of %s failed\n", p.name.c_str());
      return 1;
    }
    if (emulated.out != translated.out) {
      std::fprintf(stderr, "error: the outputs of %s differ\nqemu-ppc:\n%stranslated:\n%s", p.name.c_str(),
                   emulated.out.c_str(), translated.out.c_str());
      return 1;
    }
    std::printf("%-10s qemu-ppc %.3f s, translated %.3f s: %.2fx\n", p.name.c_str(), emulated.seconds,
                translated.seconds, emulated.seconds / translated.seconds);
    if (p.name == "startup") {
      emulated_start = emulated.seconds;
      translated_start = translated.seconds;
      continue;
    }
    emulated_total += emulated.seconds;
    translated_total += translated.seconds;
    timed_parts++;
  }
  double ratio = emulated_total / translated_total;
  std::printf("workload   qemu-ppc %.3f s, translated %.3f s of processor time: %.2fx (target >= 3x)%s\n",
              emulated_total, translated_total, ratio, ratio >= 3.0 ? "" : "  BELOW TARGET");
  double emulated_work = emulated_total - timed_parts * emulated_start;
  double translated_work = translated_total - timed_parts * translated_start;
  if (emulated_start > 0 && translated_work > 0) {
    std::printf("without start-up (%d x %.4f s and %.4f s): qemu-ppc %.3f s, translated %.3f s: %.2fx\n", timed_parts,
                emulated_start, translated_start, emulated_work, translated_work, emulated_work / translated_work);
  }
  return 0;
}
