// make_fixture_disc <out.iso> [--full-size] [--dol main.dol]: writes the
// standard test disc, for demos and benchmarks. --full-size pads it to a real
// disc's 1,459,978,240 bytes; --dol puts the given program on it as main.dol.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/disc_builder.h"

namespace {

bool read_whole_file(const std::string& path, std::vector<uint8_t>& bytes) {
  std::FILE* f = platform::open_file(path, "rb");
  if (!f) return false;
  bytes.clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  const bool ok = !std::ferror(f);
  std::fclose(f);
  return ok && !bytes.empty();
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::utf8_arguments(argc, argv);
  std::string out;
  std::string dol_path;
  bool full_size = false;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--full-size") {
      full_size = true;
    } else if (args[i] == "--dol" && i + 1 < args.size()) {
      dol_path = args[++i];
    } else if (out.empty() && !args[i].empty() && args[i][0] != '-') {
      out = args[i];
    } else {
      out.clear();
      break;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: make_fixture_disc <out.iso> [--full-size] [--dol main.dol]\n");
    return 2;
  }
  tl::test::DiscSpec spec = tl::test::standard_disc();
  if (full_size) spec.image_size = tl::test::kFullDiscSize;
  if (!dol_path.empty() && !read_whole_file(dol_path, spec.dol)) {
    std::fprintf(stderr, "error: cannot read %s\n", dol_path.c_str());
    return 1;
  }
  if (!tl::test::write_disc(spec, out)) {
    std::fprintf(stderr, "error: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
