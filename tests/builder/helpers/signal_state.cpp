// signal_state [FILE]: copies the SigBlk and SigIgn lines of
// /proc/self/status (the blocked and the ignored signals) to FILE, or to
// standard output without one. Prints nothing where there is no /proc.
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  std::ifstream status("/proc/self/status");
  std::ofstream file;
  if (argc > 1) file.open(argv[1]);
  std::ostream& out = argc > 1 ? static_cast<std::ostream&>(file) : std::cout;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigBlk:", 0) == 0 || line.rfind("SigIgn:", 0) == 0) out << line << "\n";
  }
  return 0;
}
