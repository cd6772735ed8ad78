// spawn_and_sleep SLEEPER: starts SLEEPER in the background through the shell
// (so it stays in this program's process group, as a compiler started by a
// compiler driver does), prints "spawned", then sleeps.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  std::string command = "'" + std::string(argv[1]) + "' 60 &";
  if (std::system(command.c_str()) != 0) return 101;
  std::printf("spawned\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(60));
  return 0;
}
