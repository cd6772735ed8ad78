// dolxlate: translates the PowerPC program of a GameCube DOL into C++ sources.
#include <cstdio>

#include "platform/platform.h"
#include "recomp/driver.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  if (!args.empty()) args.erase(args.begin());
  int code = recomp::run_dolxlate(args, stdout, stderr);
  std::fflush(stdout);
  return code;
}
