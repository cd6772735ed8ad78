// The memory-model probe (memory_model_probe.c), translated and compiled
// with the build kit's flags, and the same cases written against the
// runtime's header (access_patterns.cpp), run on a disc the test builds:
// every case gives the value the console gives, and the screen shows the
// first of two stores to the framebuffer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "disc/disc_image.h"
#include "disc/extract.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// `program` on game data extracted from a small disc holding the probe. The
// disc's first four bytes are its game id, "GQXE".
Outcome run_on_disc(const std::string& program) {
  tl::test::TempDir dir;
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.id = "GQXE7W";
  std::string dol = read_text(TL_MEMORY_PROBE_DOL);
  recipe.dol.assign(dol.begin(), dol.end());
  std::string image = dir.file("disc.iso"), data = dir.file("game_data"), error;
  EXPECT_TRUE(tl::test::write_disc(recipe, image));
  auto disc = gc::open_disc(image, error);
  EXPECT_TRUE(disc && gc::extract_disc(*disc, data, error, {})) << error;

  std::string out = dir.file("out.txt"), err = dir.file("err.txt");
  int raw = std::system(("'" + program + "' --data '" + data + "' >'" + out + "' 2>'" + err + "'").c_str());
  Outcome r;
  r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_text(out);
  r.err = read_text(err);
  return r;
}

// The values of `name value` lines whose name is `name`, in order.
std::vector<std::string> values_of(const std::string& text, const std::string& name) {
  std::vector<std::string> values;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string first, value;
    if (words >> first >> value && first == name) values.push_back(value);
  }
  return values;
}

bool near(const std::string& rgb, bool white) {
  uint32_t v = uint32_t(std::strtoul(rgb.c_str(), nullptr, 16));
  for (int shift = 0; shift < 24; shift += 8) {
    uint32_t c = (v >> shift) & 0xFFu;
    if (white ? c < 0xF0u : c > 0x10u) return false;
  }
  return true;
}

class MemoryModel : public ::testing::TestWithParam<const char*> {};

TEST_P(MemoryModel, AtTheKitsLevelEveryCaseHolds) {
  Outcome r = run_on_disc(GetParam());
  EXPECT_EQ(r.status, 0) << r.out << r.err;

  struct Case {
    const char* name;
    const char* want;
    const char* what;
  };
  const Case cases[] = {
      {"dma_before", "5a5a5a5a", "the program's word before the transfer"},
      {"dma_after", "47515845", "the disc's bytes after the poll and the barrier, not a load kept from before"},
      {"status_read", "00000010", "DISR as read before the write that clears TCINT"},
      {"status_after", "00000000", "DISR after that write"},
      {"flips", "000003e8", "a thousand register writes without a read, and the program ran on"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> got = values_of(r.out, c.name);
    EXPECT_EQ(got, std::vector<std::string>{c.want}) << c.name << ": " << c.what;
  }

  // The first store (white) was shown, and the second (black) after it.
  std::vector<std::string> frames = values_of(r.err, "screen");
  size_t white = 0;
  while (white < frames.size() && !near(frames[white], true)) white++;
  size_t black = white;
  while (black < frames.size() && !near(frames[black], false)) black++;
  EXPECT_LT(white, frames.size()) << "the first framebuffer store never reached the screen:\n" << r.err;
  EXPECT_LT(black, frames.size()) << "the second framebuffer store never reached the screen:\n" << r.err;
}

INSTANTIATE_TEST_SUITE_P(Programs, MemoryModel, ::testing::Values(TL_MEMORY_PROBE, TL_MEMORY_PATTERNS),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           return std::string(info.index == 0 ? "translated_probe" : "header_patterns");
                         });

}  // namespace
