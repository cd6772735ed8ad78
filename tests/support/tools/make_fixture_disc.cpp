// make_fixture_disc <out.iso> [--full-size]: writes the standard test disc, for
// demos and benchmarks. --full-size pads it to a real disc's 1,459,978,240 bytes.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/disc_builder.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  std::string out;
  bool full_size = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--full-size") {
      full_size = true;
    } else if (out.empty() && !args[i].empty() && args[i][0] != '-') {
      out = args[i];
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: make_fixture_disc <out.iso> [--full-size]\n");
    return 2;
  }
  tl::test::DiscSpec spec = tl::test::standard_disc();
  if (full_size) spec.image_size = tl::test::kFullDiscSize;
  if (!tl::test::write_disc(spec, out)) {
    std::fprintf(stderr, "error: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
