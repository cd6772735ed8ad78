// The game's disc bytes from its data folder when the folder is not as the
// installer wrote it: links planted in it, and hand-made file tables that
// would cost without bound. Each gives one line and no crash or hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "disc/disc_image.h"
#include "disc/extract.h"
#include "runtime/src/devices/disc_data.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

void put_be32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = uint8_t(v >> 24);
  out[at + 1] = uint8_t(v >> 16);
  out[at + 2] = uint8_t(v >> 8);
  out[at + 3] = uint8_t(v);
}

// An extracted disc with files/gus.fnt and files/fonts/big.fnt.
class GameDataLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    recipe_ = tl::test::small_disc();
    recipe_.files.push_back({"gus.fnt", tl::test::pattern_bytes(0x300, 11), false});
    recipe_.files.push_back({"fonts/big.fnt", tl::test::pattern_bytes(0x500, 12), false});
    layout_ = tl::test::layout_disc(recipe_);
    image_ = tl::test::build_disc_bytes(recipe_);
    ASSERT_TRUE(tl::test::write_bytes(dir_.file("disc.iso"), image_));
    std::string error;
    auto disc = gc::open_disc(dir_.file("disc.iso"), error);
    ASSERT_TRUE(disc) << error;
    ASSERT_TRUE(gc::extract_disc(*disc, dir_.file("game_data"), error, {})) << error;
    fs::create_directory(dir_.path() / "elsewhere");
  }

  const tl::test::DiscLayout::Entry& entry(const std::string& path) const {
    for (const auto& e : layout_.entries) {
      if (e.path == path) return e;
    }
    ADD_FAILURE() << "no " << path;
    return layout_.entries.front();
  }

  // Moves `path` (below game_data) out of the folder and links it back.
  void link_out(const std::string& path) {
    const fs::path at = dir_.path() / "game_data" / path;
    const fs::path outside = dir_.path() / "elsewhere" / at.filename();
    fs::rename(at, outside);
    if (fs::is_directory(outside)) {
      fs::create_directory_symlink(outside, at);
    } else {
      fs::create_symlink(outside, at);
    }
  }

  tl::test::TempDir dir_;
  tl::test::DiscRecipe recipe_;
  tl::test::DiscLayout layout_;
  std::vector<uint8_t> image_;
};

TEST_F(GameDataLinks, ALinkInTheDataFolderIsRefusedWithOneLine) {
  struct Case {
    const char* what;
    const char* linked;  // below game_data
    const char* read;    // the file whose bytes are read
    const char* line;    // the error, empty when the read must succeed
  };
  const Case cases[] = {
      {"a file linked to one elsewhere", "files/gus.fnt", "gus.fnt",
       "the game data's files/gus.fnt is a symbolic link or lies in a linked folder; the game follows no links"},
      {"a folder on the way linked", "files/fonts", "fonts/big.fnt",
       "the game data's files/fonts/big.fnt is a symbolic link or lies in a linked folder; the game follows no links"},
      {"the disc header linked", "sys/boot.bin", "gus.fnt",
       "the game data's sys/boot.bin is a symbolic link or lies in a linked folder; the game follows no links"},
      {"files/ itself linked", "files", "gus.fnt",
       "the game data's files/gus.fnt is a symbolic link or lies in a linked folder; the game follows no links"},
      {"a file beside the one read linked", "files/fonts/big.fnt", "gus.fnt", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // a fresh copy of the game data for each case
    link_out(c.linked);
    ggfq::DiscData data;
    // Read through the data folder's own link: the folder given is taken as it is.
    fs::create_directory_symlink(dir_.path() / "game_data", dir_.path() / "data_link");
    data.reset(dir_.file("data_link"));
    const auto& e = entry(c.read);
    std::vector<uint8_t> out(e.size);
    std::string error;
    const bool ok = data.read(e.offset, out.data(), e.size, error);
    if (*c.line == '\0') {
      EXPECT_TRUE(ok) << error;
      EXPECT_EQ(out, std::vector<uint8_t>(image_.begin() + e.offset, image_.begin() + e.offset + e.size));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.line);
    }
    TearDown();
    fs::remove_all(dir_.path() / "game_data");
    fs::remove_all(dir_.path() / "elsewhere");
    fs::remove(dir_.path() / "data_link");
  }
}

// A data folder with the system files the layout needs and `fst` as its
// file table.
void write_game_data(const std::string& dir, const std::vector<uint8_t>& fst) {
  fs::create_directories(dir + "/sys");
  fs::create_directories(dir + "/files");
  std::vector<uint8_t> boot(0x440, 0);
  put_be32(boot, 0x420, 0x10000);  // main.dol
  put_be32(boot, 0x424, 0x20000);  // fst.bin
  put_be32(boot, 0x428, uint32_t(fst.size()));
  ASSERT_TRUE(tl::test::write_bytes(dir + "/sys/boot.bin", boot));
  ASSERT_TRUE(tl::test::write_bytes(dir + "/sys/bi2.bin", std::vector<uint8_t>(0x2000, 0)));
  ASSERT_TRUE(tl::test::write_bytes(dir + "/sys/apploader.img", std::vector<uint8_t>(0x20, 0)));
  ASSERT_TRUE(tl::test::write_bytes(dir + "/sys/main.dol", std::vector<uint8_t>(0x100, 0)));
  ASSERT_TRUE(tl::test::write_bytes(dir + "/sys/fst.bin", fst));
}

// A table of `count` entries after the root, each made by `entry(i)`, with
// `names` as its name table.
std::vector<uint8_t> table(uint32_t count, const std::vector<uint8_t>& names,
                           void (*entry)(std::vector<uint8_t>& fst, size_t at, uint32_t i, uint32_t total)) {
  const uint32_t total = count + 1;
  std::vector<uint8_t> fst(size_t(total) * 12);
  fst[0] = 1;
  put_be32(fst, 8, total);
  for (uint32_t i = 1; i < total; i++) entry(fst, size_t(i) * 12, i, total);
  fst.insert(fst.end(), names.begin(), names.end());
  return fst;
}

std::vector<uint8_t> name_of(size_t length) {
  std::vector<uint8_t> name(length, 'n');
  name.push_back(0);
  return name;
}

// Each entry a folder holding every entry after it: nested as deep as the
// table is long.
void nested_folder(std::vector<uint8_t>& fst, size_t at, uint32_t, uint32_t total) {
  fst[at] = 1;
  put_be32(fst, at + 8, total);
}

// Each entry a small file in the root, all of them sharing name 0.
void file_in_root(std::vector<uint8_t>& fst, size_t at, uint32_t i, uint32_t) {
  put_be32(fst, at + 4, 0x100000u + i * 4);
  put_be32(fst, at + 8, 4);
}

TEST(HostileFileTable, StopsWithOneLineAtACostBoundByTheTable) {
  struct Case {
    const char* what;
    std::vector<uint8_t> fst;
    std::string line;
  };
  const std::string too_long = "has a path longer than 4096 bytes)";
  const Case cases[] = {
      {"200k nested folders (2.4 MB)", table(200000, name_of(1), nested_folder),
       "sys/fst.bin is corrupt (entry 2049 " + too_long},
      {"400k files sharing a 60 KB name", table(400000, name_of(60000), file_in_root),
       "sys/fst.bin is corrupt (entry 1 " + too_long},
      {"400k files sharing a 4000-byte name", table(400000, name_of(4000), file_in_root),
       "sys/fst.bin is corrupt (its file list passes 16 MiB)"},
      {"a name without its end", table(1, std::vector<uint8_t>(5000, 'n'), file_in_root),
       "sys/fst.bin is corrupt (entry 1 " + too_long},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tl::test::TempDir dir;
    write_game_data(dir.file("game_data"), c.fst);
    ggfq::DiscData data;
    data.reset(dir.file("game_data"));
    std::vector<uint8_t> out(0x40);
    for (int attempt = 0; attempt < 2; attempt++) {  // the same answer again, from what was found
      std::string error;
      EXPECT_FALSE(data.read(0, out.data(), uint32_t(out.size()), error));
      EXPECT_EQ(error, c.line);
    }
  }
}

TEST(HostileFileTable, ATableWithinTheLimitsStillServesItsFiles) {
  // 100k files sharing a 100-byte name: within both limits.
  tl::test::TempDir dir;
  const std::string data_dir = dir.file("game_data");
  write_game_data(data_dir, table(100000, name_of(100), file_in_root));
  ASSERT_TRUE(tl::test::write_bytes(data_dir + "/files/" + std::string(100, 'n'), {1, 2, 3, 4}));
  ggfq::DiscData data;
  data.reset(data_dir);
  uint8_t out[4] = {};
  std::string error;
  EXPECT_TRUE(data.read(0x100000u + 4 * 77, out, 4, error)) << error;
  EXPECT_EQ(std::vector<uint8_t>(out, out + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
