// Translated code against the PowerPC emulator: one workload program
// (checksums, sorting, a floating-point kernel) run under qemu-ppc and as
// code translated by dolxlate and linked with the reference runtime (both
// built by CMake). Checks that both print the same and reports the speed
// ratio; the target is at least 3x the emulator.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>

namespace {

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

// Best of `runs` processor times of `command` (the machine may be shared, so
// wall-clock time would measure the neighbours too), with its output.
Timing time_command(const std::string& command, const std::string& out_path, int runs) {
  Timing t;
  for (int i = 0; i < runs; i++) {
    double start = children_cpu_seconds();
    int raw = std::system((command + " >'" + out_path + "'").c_str());
    double seconds = children_cpu_seconds() - start;
    if (raw == -1 || !WIFEXITED(raw) || WEXITSTATUS(raw) != 0) return t;
    if (i == 0 || seconds < t.seconds) t.seconds = seconds;
  }
  t.out = read_file(out_path);
  t.ok = true;
  return t;
}

}  // namespace

int main() {
  const std::string out_dir = TL_BENCH_WORK_DIR;
  Timing emulated = time_command(std::string(TL_QEMU_PPC) + " -cpu 750 '" TL_WORKLOAD_ELF "'", out_dir + "/qemu.txt", 3);
  Timing translated =
      time_command("'" TL_WORKLOAD_TRANSLATED "' --data '" TL_WORKLOAD_DATA "'", out_dir + "/translated.txt", 3);
  if (!emulated.ok || !translated.ok) {
    std::fprintf(stderr, "error: a workload run failed\n");
    return 1;
  }
  if (emulated.out != translated.out) {
    std::fprintf(stderr, "error: the outputs differ\nqemu-ppc:\n%stranslated:\n%s", emulated.out.c_str(),
                 translated.out.c_str());
    return 1;
  }
  double ratio = emulated.seconds / translated.seconds;
  std::printf("workload (checksums, sort, matrix): qemu-ppc %.3f s, translated %.3f s of processor time\n", emulated.seconds,
              translated.seconds);
  std::printf("translated / qemu-ppc speed: %.2fx (target >= 3x)%s\n", ratio, ratio >= 3.0 ? "" : "  BELOW TARGET");
  return 0;
}
