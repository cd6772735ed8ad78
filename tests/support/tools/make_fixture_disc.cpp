// make_fixture_disc <out.iso> [--full-size] [--dol main.dol] [--file PATH=FILE]...:
// writes the standard test disc, for demos and benchmarks. --full-size pads it
// to a real disc's 1,459,978,240 bytes; --dol puts the given program on it as
// main.dol; each --file adds the host file FILE to the disc's file system as
// PATH ("dir/name.bin"), after the standard files.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "tests/support/disc_builder.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  std::string out;
  std::string dol_path;
  bool full_size = false;
  std::vector<std::pair<std::string, std::string>> extra;  // disc path, host file
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--full-size") {
      full_size = true;
    } else if (args[i] == "--dol" && i + 1 < args.size()) {
      dol_path = args[++i];
    } else if (args[i] == "--file" && i + 1 < args.size() && args[i + 1].find('=') != std::string::npos &&
               args[i + 1].find('=') != 0) {
      const std::string& entry = args[++i];  // NAME=FILE
      const size_t eq = entry.find('=');
      extra.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    } else if (out.empty() && !args[i].empty() && args[i][0] != '-') {
      out = args[i];
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: make_fixture_disc <out.iso> [--full-size] [--dol main.dol] [--file PATH=FILE]...\n");
    return 2;
  }
  tl::test::DiscRecipe recipe = tl::test::standard_disc();
  if (full_size) recipe.image_size = tl::test::kFullDiscSize;
  if (!dol_path.empty()) {
    recipe.dol = platform::read_whole_file(dol_path);
    if (recipe.dol.empty()) {
      std::fprintf(stderr, "error: cannot read %s\n", dol_path.c_str());
      return 1;
    }
  }
  for (const auto& [disc_path, host_path] : extra) {
    std::vector<uint8_t> data = platform::read_whole_file(host_path);
    if (data.empty()) {
      std::fprintf(stderr, "error: cannot read %s (or it is empty)\n", host_path.c_str());
      return 1;
    }
    recipe.files.push_back({disc_path, std::move(data)});
  }
  if (!tl::test::write_disc(recipe, out)) {
    std::fprintf(stderr, "error: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
