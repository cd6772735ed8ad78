// sleeper SECONDS: prints "sleeping", then sleeps.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  std::printf("sleeping\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(argc > 1 ? std::atoi(argv[1]) : 60));
  return 0;
}
