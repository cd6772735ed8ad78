// `discutil verify` on a full-size plain image against `openssl sha1` of the
// same file, both run as processes; also the peak memory of discutil.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "tests/support/disc_builder.h"

namespace fs = std::filesystem;

namespace {

// Outcome of one child process: wall time from before fork until it is reaped, and the peak
// resident size reported by wait4.
struct ProcessRun {
  bool ok = false;
  double seconds = 0;
  long peak_kib = 0;  // maximum resident set size
};

// Runs `argv` with standard output and error sent to /dev/null.
ProcessRun run_process(const std::vector<std::string>& argv) {
  ProcessRun result;
  auto start = std::chrono::steady_clock::now();
  // The child redirects its output and then execs. If exec fails it exits with 127, which the
  // parent sees as a non-zero exit and reports as not ok.
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    int null_fd = open("/dev/null", O_WRONLY);
    dup2(null_fd, 1);
    dup2(null_fd, 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execvp searches PATH, so "openssl" needs no directory, while discutil is given by its full
    // path.
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  // wait4 returns the usage of this one child, so the peak is that process's own and not the
  // largest over earlier children.
  if (wait4(pid, &status, 0, &usage) != pid) return result;
  result.seconds = tl::bench::seconds_since(start);
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  result.peak_kib = usage.ru_maxrss;
  return result;
}

}  // namespace

int main() {
  const fs::path data_dir = tl::bench::data_dir();
  const fs::path image = data_dir / "verify_full_disc.iso";

  std::error_code ec;
  // Rebuilt when missing or of the wrong size. A failed size query sets ec and returns a value
  // that can't equal kFullDiscSize.
  if (fs::file_size(image, ec) != tl::test::kFullDiscSize) {
    std::printf("writing %s (%llu bytes)\n", image.c_str(), static_cast<unsigned long long>(tl::test::kFullDiscSize));
    tl::test::DiscRecipe recipe = tl::test::standard_disc();
    recipe.image_size = tl::test::kFullDiscSize;
    if (!tl::test::write_disc(recipe, image.string())) {
      std::printf("FAILED: cannot write the image\n");
      return 1;
    }
  }

  // discutil is found from this executable's own path through /proc (Linux): two folders up, then
  // tools/discutil.
  const fs::path discutil = fs::canonical("/proc/self/exe").parent_path().parent_path() / "tools/discutil/discutil";
  if (!fs::exists(discutil)) {
    std::printf("FAILED: %s not built\n", discutil.c_str());
    return 1;
  }
  const std::vector<std::string> ours = {discutil.string(), "verify", image.string(),
                                         (data_dir / "no_known_dumps.txt").string()};
  const std::vector<std::string> reference = {"openssl", "sha1", image.string()};

  run_process(reference);  // bring the file into the page cache
  ProcessRun best_ours, best_reference;
  for (int i = 0; i < 3; ++i) {
    // Reference then discutil in each round, so both run under similar cache and load conditions.
    ProcessRun r = run_process(reference);
    ProcessRun o = run_process(ours);
    if (!r.ok || !o.ok) {
      std::printf("FAILED: %s exited with an error\n", !o.ok ? "discutil verify" : "openssl sha1");
      return 1;
    }
    // Keeps the fastest run per side, seeded by the first round. Peak memory is instead the
    // largest over all rounds, since the fastest run need not be the one with the highest peak.
    if (i == 0 || r.seconds < best_reference.seconds) best_reference = r;
    if (i == 0 || o.seconds < best_ours.seconds) best_ours = o;
    best_ours.peak_kib = std::max(best_ours.peak_kib, o.peak_kib);
  }

  const double mib = tl::test::kFullDiscSize / (1024.0 * 1024.0);
  std::printf("discutil verify   %6.2f s  %7.0f MiB/s\n", best_ours.seconds, mib / best_ours.seconds);
  std::printf("openssl sha1      %6.2f s  %7.0f MiB/s\n", best_reference.seconds, mib / best_reference.seconds);
  // openssl time over discutil time. For example 10.0 s against 10.5 s gives 0.952, which meets
  // the 0.9 target.
  std::printf("ratio speed discutil/openssl  %5.3f (target >= 0.9)\n", best_reference.seconds / best_ours.seconds);
  // Target: at most 16 MiB on top of a 4 MiB read buffer.
  std::printf("discutil peak memory %.1f MiB (target < 20)\n", best_ours.peak_kib / 1024.0);
  return 0;
}
