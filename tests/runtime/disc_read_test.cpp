// The disc interface's read command against the disc image itself: discs of
// several layouts, extracted from the plain image and from an RVZ copy, and
// every file's range, the system area and ranges across file edges read
// through the DI registers must give the image's own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <ggfq/ppc_context.h>

#include "disc/disc_image.h"
#include "disc/extract.h"
#include "runtime/src/devices/console.h"
#include "tests/support/disc_builder.h"
#include "tests/support/ref/wia_writer.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kDi = 0xCC006000u;
constexpr uint32_t kRamTarget = 0x80400000u;

// Runs the read command for `length` bytes at disc `offset` into kRamTarget
// (through the physical alias of the register block, to cover it too) and
// returns the status register.
uint32_t di_read(uint64_t offset, uint32_t length, uint32_t ram = kRamTarget, uint32_t block = kDi) {
  mem_write32(block + 0x00, 0x14);  // clear both interrupt bits
  mem_write32(block + 0x08, 0xA8000000u);
  mem_write32(block + 0x0C, uint32_t(offset >> 2));
  mem_write32(block + 0x10, length);
  mem_write32(block + 0x14, ram);
  mem_write32(block + 0x18, length);
  mem_write32(block + 0x1C, 3);
  return mem_read32(block + 0x00);
}

std::vector<uint8_t> ram_bytes(uint32_t address, uint32_t length) {
  std::vector<uint8_t> out(length);
  for (uint32_t i = 0; i < length; i++) out[i] = uint8_t(mem_read8(address + i));
  return out;
}

struct Range {
  uint64_t offset;
  uint32_t length;
  std::string what;
};

// Every file whole, the system area, and 4-byte aligned ranges that start
// before a file and end inside it, or start inside and end after it.
std::vector<Range> ranges_of(const tl::test::DiscLayout& layout, uint64_t image_size) {
  std::vector<Range> out;
  out.push_back({0, layout.fst_offset + layout.fst_size, "system area"});
  out.push_back({0x420, 12, "header fields"});
  for (const auto& e : layout.entries) {
    if (e.is_dir) continue;
    uint32_t size = std::min<uint32_t>(e.size, 0x200000u);
    if (size > 0) out.push_back({e.offset, size, e.path});
    uint64_t before = e.offset >= 0x40 ? e.offset - 0x40 : 0;
    out.push_back({before, 0x80, e.path + " (start)"});
    uint64_t end = (uint64_t(e.offset) + e.size) & ~uint64_t(3);
    out.push_back({end >= 0x24 ? end - 0x24 : 0, 0x60, e.path + " (end)"});
  }
  for (Range& r : out) r.length = uint32_t(std::min<uint64_t>(r.length, image_size - r.offset));
  return out;
}

struct Layout {
  const char* name;
  tl::test::DiscRecipe (*recipe)();
};

tl::test::DiscRecipe packed_disc() {
  tl::test::DiscRecipe r = tl::test::small_disc();
  r.file_gap = 0;
  r.file_align = 4;
  r.files.push_back({"data/empty.bin", {}, false});
  r.files.push_back({"data/odd.bin", tl::test::pattern_bytes(1023, 7), false});
  r.files.push_back({"data/next.bin", tl::test::pattern_bytes(4096, 8), false});
  return r;
}

const Layout kLayouts[] = {
    {"small", tl::test::small_disc},
    {"standard", tl::test::standard_disc},
    {"packed", packed_disc},
};

class DiscReadTest : public ::testing::TestWithParam<std::tuple<Layout, bool>> {};

TEST_P(DiscReadTest, RangesReadAsTheImageHoldsThem) {
  const auto& [layout_case, from_rvz] = GetParam();
  tl::test::DiscRecipe recipe = layout_case.recipe();
  tl::test::DiscLayout layout = tl::test::layout_disc(recipe);
  std::vector<uint8_t> image = tl::test::build_disc_bytes(recipe);
  tl::test::TempDir dir;
  std::string image_path = dir.file(from_rvz ? "disc.rvz" : "disc.iso");
  ASSERT_TRUE(tl::test::write_bytes(image_path, from_rvz ? tl::test::build_wia_bytes(image, {}) : image));
  std::string error;
  auto disc = gc::open_disc(image_path, error);
  ASSERT_TRUE(disc) << error;
  std::string data = dir.file("game_data");
  ASSERT_TRUE(gc::extract_disc(*disc, data, error, {})) << error;

  ggfq::ConsoleOptions options;
  options.data_dir = data;
  ggfq::configure_console(options);
  for (const Range& r : ranges_of(layout, image.size())) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> expected(image.begin() + long(r.offset), image.begin() + long(r.offset + r.length));
    EXPECT_EQ(di_read(r.offset, r.length), 0x10u);
    EXPECT_EQ(mem_read32(kDi + 0x1C) & 1u, 0u) << "start bit still set";
    EXPECT_EQ(ram_bytes(kRamTarget, r.length), expected);
  }
  // The same through the physical alias of the register block, to uncached RAM.
  EXPECT_EQ(di_read(0, 0x440, 0xC0500000u, 0x0C006000u), 0x10u);
  EXPECT_EQ(ram_bytes(0x80500000u, 0x440), std::vector<uint8_t>(image.begin(), image.begin() + 0x440));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DiscReadTest,
                         ::testing::Combine(::testing::ValuesIn(kLayouts), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_rvz" : "_plain");
                         });

TEST(DiscRead, BytesNoFileCoversReadAsZero) {
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.file_gap = 0x1000;
  tl::test::DiscLayout layout = tl::test::layout_disc(recipe);
  tl::test::TempDir dir;
  std::string image_path = dir.file("disc.iso");
  ASSERT_TRUE(tl::test::write_disc(recipe, image_path));
  std::string error;
  auto disc = gc::open_disc(image_path, error);
  ASSERT_TRUE(disc) << error;
  ASSERT_TRUE(gc::extract_disc(*disc, dir.file("game_data"), error, {})) << error;
  ggfq::ConsoleOptions options;
  options.data_dir = dir.file("game_data");
  ggfq::configure_console(options);

  const auto& first = *std::find_if(layout.entries.begin(), layout.entries.end(), [](const auto& e) { return !e.is_dir; });
  for (uint32_t i = 0; i < 0x100; i += 4) mem_write32(kRamTarget + i, 0xDEADBEEFu);
  EXPECT_EQ(di_read(first.offset - 0x800, 0x100), 0x10u);  // inside the gap before the first file
  EXPECT_EQ(ram_bytes(kRamTarget, 0x100), std::vector<uint8_t>(0x100, 0));
  // Past the image's own end but inside a disc's size: zeros as well.
  EXPECT_EQ(di_read(0x50000000u, 0x20), 0x10u);
  EXPECT_EQ(ram_bytes(kRamTarget, 0x20), std::vector<uint8_t>(0x20, 0));
}

}  // namespace
