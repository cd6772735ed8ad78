// Stands in for the built game: writes record.txt into its working folder
// with that folder, then each argument, one per line. "--exit N" as the
// first two arguments ends it with code N instead; "--sleep N" keeps it
// running N seconds once the record is written (a game that still runs).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"

int main(int argc, char** argv) {
  std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  if (args.size() >= 3 && args[1] == "--exit") return std::atoi(args[2].c_str());
  std::string text = platform::path_to_utf8(std::filesystem::current_path()) + "\n";
  for (size_t i = 1; i < args.size(); ++i) text += args[i] + "\n";
  std::FILE* file = platform::open_file("record.txt.part", "wb");
  if (!file) return 1;
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  ok = std::fclose(file) == 0 && ok;
  std::error_code ec;
  std::filesystem::rename("record.txt.part", "record.txt", ec);
  if (args.size() >= 3 && args[1] == "--sleep") std::this_thread::sleep_for(std::chrono::seconds(std::atoi(args[2].c_str())));
  return ok && !ec ? 0 : 1;
}
