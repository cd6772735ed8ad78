// probe [ARGS...]: prints its working folder ("cwd PATH") and then each
// argument as UTF-8 in hexadecimal ("arg HEX"), one line each, so arguments
// holding blanks, quotes or line feeds come back exactly.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"

int main(int argc, char** argv) {
  std::printf("cwd %s\n", platform::path_to_utf8(std::filesystem::current_path()).c_str());
  std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  for (size_t i = 1; i < args.size(); ++i) {
    std::printf("arg ");
    for (unsigned char c : args[i]) std::printf("%02x", c);
    std::printf("\n");
  }
  return 0;
}
