// exit_with CODE [TEXT]: writes TEXT to standard output and "TEXT (stderr)" to
// standard error, each on a line of its own, then exits with CODE.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  if (argc > 2) {
    std::printf("%s\n", argv[2]);
    std::fflush(stdout);
    std::fprintf(stderr, "%s (stderr)\n", argv[2]);
    std::fflush(stderr);
  }
  return std::atoi(argv[1]);
}
