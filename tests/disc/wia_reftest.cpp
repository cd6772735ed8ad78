// WIA and RVZ images written with the reference encoders: every method the
// formats allow, several chunk sizes, gaps, zero groups and packed junk must
// give back the plain image, its digest, its files and working discutil runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "disc/blob.h"
#include "disc/bytes.h"
#include "disc/disc_image.h"
#include "disc/extract.h"
#include "disc/verify.h"
#include "tests/support/disc_builder.h"
#include "tests/support/file_tree.h"
#include "tests/support/ref/wia_writer.h"
#include "tests/support/temp_dir.h"
#include "tools/discutil/commands.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using tl::test::WiaOptions;
using tl::test::WiaStats;
using tl::test::read_tree;

// Runs discutil in-process with temporary files as stdout and stderr, stores the exit code in
// code, and returns what was written to stdout; stderr is discarded. The rewind is needed because
// after writing, the file position sits at the end of the output.
std::string run(const std::vector<std::string>& args, int& code) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  code = run_discutil(args, out, err);
  std::string text;
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;) text.push_back(static_cast<char>(c));
  std::fclose(out);
  std::fclose(err);
  return text;
}

// Holds the expected results for one plain image: its bytes, the digest from hash_image, and the
// extracted files keyed by path.
struct Reference {
  Bytes plain;
  std::string digest;
  std::map<std::string, Bytes> files;
};

class WiaRefTest : public ::testing::Test {
 protected:
  // A disc whose unused areas are junk, with random, repetitive and zero file
  // data, as a plain image with its digest and extracted files (made once).
  static const Reference& junk_disc() {
    // A function-local static is initialised only once, so the disc is built on the first call and
    // shared by every later test.
    static const Reference reference = [] {
      tl::test::DiscRecipe recipe = tl::test::small_disc();
      std::string text;
      while (text.size() < 150000) text += "Gus walks " + std::to_string(text.size()) + " steps north.\n";
      recipe.files.push_back({"data/random.bin", tl::test::pattern_bytes(90000, 11)});
      recipe.files.push_back({"data/story.txt", Bytes(text.begin(), text.end())});
      recipe.files.push_back({"data/zeros.bin", Bytes(70000, 0)});
      recipe.file_gap = 0x9000;  // junk runs over whole blocks as well as parts
      // Fills the gaps between files with the junk stream derived from the disc id and disc
      // number; RVZ tests pass the matching seeds to the writer.
      recipe.fill_gap = tl::test::fixture_junk_filler(recipe.id, recipe.disc_number);
      return make_reference(tl::test::build_disc_bytes(recipe));
    }();
    return reference;
  }

  // Writes the plain image, opens it with the normal reader, hashes it and extracts it. Failures
  // are recorded as expectations, and whatever part of the reference was filled in is still
  // returned.
  static Reference make_reference(Bytes plain) {
    tl::test::TempDir dir;
    Reference r;
    r.plain = std::move(plain);
    const std::string path = dir.file("plain.iso");
    EXPECT_TRUE(tl::test::write_bytes(path, r.plain));
    std::string error;
    auto disc = gc::open_disc(path, error);
    EXPECT_NE(disc, nullptr) << error;
    // Without a disc, the digest and files stay empty; EveryMethodGivesBackTheDisc asserts on the
    // empty digest.
    if (!disc) return r;
    r.digest = disc->hash_image({});
    EXPECT_TRUE(gc::extract_disc(*disc, dir.file("out"), error, {})) << error;
    r.files = read_tree(dir.path() / "out");
    return r;
  }

  // Writes the container, then checks it gives back the reference exactly:
  // through the reader, the digest, and discutil's info, verify and extract.
  void check_round_trip(const Reference& reference, const WiaOptions& options, const std::string& description,
                        WiaStats* stats = nullptr) {
    const std::string path = dir_.file(options.rvz ? "image.rvz" : "image.wia");
    ASSERT_TRUE(tl::test::write_bytes(path, tl::test::build_wia_bytes(reference.plain, options, stats)));
    std::string error;
    auto blob = gc::open_blob(path, error);
    ASSERT_NE(blob, nullptr) << error;
    EXPECT_EQ(blob->describe(), description);
    EXPECT_EQ(blob->size(), reference.plain.size());
    Bytes whole(reference.plain.size());
    // Reads the whole image in one call, crossing every chunk and region boundary.
    ASSERT_TRUE(blob->read(0, whole.data(), whole.size())) << blob->error;
    ASSERT_TRUE(whole == reference.plain);
    blob.reset();

    auto disc = gc::open_disc(path, error);
    ASSERT_NE(disc, nullptr) << error;
    // The digest is computed through the disc layer over the container and must equal the digest
    // of the plain image.
    EXPECT_EQ(disc->hash_image({}), reference.digest);
    disc.reset();

    int code = -1;
    const std::string info = run({"discutil", "info", path}, code);
    EXPECT_EQ(code, 0);
    // Skips the first line of the info output without checking it; the second line must be "format
    // " followed by the description.
    const size_t format_line = info.find('\n') + 1;
    EXPECT_EQ(info.substr(format_line, info.find('\n', format_line) + 1 - format_line), "format " + description + "\n");

    const std::string list = dir_.file("known_dumps.txt");
    // The temporary ofstream is destroyed at the end of the statement, so the list is flushed and
    // closed before discutil reads it.
    std::ofstream(list) << "GQXE7W|" << reference.digest << "|fixture\n";
    const std::string verify = run({"discutil", "verify", path, list}, code);
    EXPECT_EQ(code, 0);
    // The container's digest equals the listed plain digest, so the output reports the fixture
    // label as verified.
    EXPECT_EQ(verify, "status : Verified\nid     : GQXE7W\ntitle  : Gallant Gus: Far Quest\nsha1   : " +
                          reference.digest + "\nVerified: fixture\n");

    const std::string out = dir_.file("out");
    // Clears output from the previous round trip, so leftover files cannot make the trees match by
    // accident.
    fs::remove_all(out);
    run({"discutil", "extract", path, out}, code);
    EXPECT_EQ(code, 0);
    // The extracted tree must match the plain image's extraction in both paths and bytes.
    EXPECT_TRUE(read_tree(out) == reference.files);
  }

  tl::test::TempDir dir_;
};

// Sets format, method, level and chunk size; all other option fields keep their defaults.
WiaOptions options(bool rvz, uint32_t method, int32_t level, uint32_t chunk_size) {
  WiaOptions o;
  o.rvz = rvz;
  o.method = method;
  o.level = level;
  o.chunk_size = chunk_size;
  return o;
}

TEST_F(WiaRefTest, EveryMethodGivesBackTheDisc) {
  const Reference& reference = junk_disc();
  ASSERT_FALSE(reference.digest.empty());
  struct Case {
    WiaOptions options;
    const char* description;
  };
  // As the descriptions show, methods map to 0 none, 1 purge, 2 bzip2, 3 LZMA, 4 LZMA2 and 5 zstd.
  // Purge appears only for WIA and zstd only for RVZ, and every chunk size is a multiple of 32
  // KiB: 0x18000 is 96 KiB.
  const Case cases[] = {
      {options(false, 0, 0, 0x8000), "WIA, no compression, 32 KiB chunks"},
      {options(false, 1, 0, 0x20000), "WIA, purge, 128 KiB chunks"},
      {options(false, 2, 9, 0x200000), "WIA, bzip2 level 9, 2 MiB chunks"},
      {options(false, 3, 1, 0x18000), "WIA, LZMA level 1, 96 KiB chunks"},
      {options(false, 4, 0, 0x20000), "WIA, LZMA2 level 0, 128 KiB chunks"},
      {options(true, 0, 0, 0x20000), "RVZ, no compression, 128 KiB chunks"},
      {options(true, 2, 1, 0x8000), "RVZ, bzip2 level 1, 32 KiB chunks"},
      {options(true, 3, 0, 0x200000), "RVZ, LZMA level 0, 2 MiB chunks"},
      {options(true, 4, 1, 0x20000), "RVZ, LZMA2 level 1, 128 KiB chunks"},
      {options(true, 5, 5, 0x20000), "RVZ, zstd level 5, 128 KiB chunks"},
      {options(true, 5, -3, 0x100000), "RVZ, zstd level -3, 1 MiB chunks"},
  };
  // Each case is taken by value so that junk_seeds can be set on the copy.
  for (Case c : cases) {
    SCOPED_TRACE(c.description);
    WiaStats stats;
    // RVZ receives the seeds of the junk that fills the disc, so the writer can store that junk as
    // seed records.
    if (c.options.rvz) c.options.junk_seeds = tl::test::fixture_junk_seeds("GQXE7W", 0);
    check_round_trip(reference, c.options, c.description, &stats);
    if (c.options.rvz) {
      // The gaps between files are junk: chunks mix data and junk records.
      EXPECT_GT(stats.mixed_groups, 0u);
      // Having more junk records than packed groups means some groups hold more than one junk run.
      EXPECT_GT(stats.junk_records, stats.packed_groups);
    }
  }
}

// Zero-filled gaps: regions that skip whole blocks, and all-zero chunks stored
// with size 0 inside a region.
TEST_F(WiaRefTest, GapsAndZeroGroups) {
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  // A gap of 0x48000 bytes spans nine 32 KiB chunks, so with zero_gaps the writer can leave whole
  // blocks out of every region.
  recipe.file_gap = 0x48000;
  recipe.image_size = 0x200000;
  const Reference reference = make_reference(tl::test::build_disc_bytes(recipe));
  for (bool rvz : {false, true}) {
    SCOPED_TRACE(rvz ? "RVZ" : "WIA");
    WiaOptions gaps = options(rvz, rvz ? 5 : 4, 1, 0x8000);
    gaps.zero_gaps = true;
    WiaStats stats;
    check_round_trip(reference, gaps, rvz ? "RVZ, zstd level 1, 32 KiB chunks" : "WIA, LZMA2 level 1, 32 KiB chunks",
                     &stats);
    // Leaving the zero gaps out splits the data into several regions.
    EXPECT_GE(stats.regions, 3u);

    WiaOptions zero_groups = options(rvz, rvz ? 3 : 2, 1, 0x10000);
    // Resets the counters so the checks below describe only this round trip.
    stats = {};
    check_round_trip(reference, zero_groups,
                     rvz ? "RVZ, LZMA level 1, 64 KiB chunks" : "WIA, bzip2 level 1, 64 KiB chunks", &stats);
    // Without zero_gaps, all data sits in one region, and the zero stretches show up as zero
    // groups instead.
    EXPECT_EQ(stats.regions, 1u);
    EXPECT_GT(stats.zero_groups, 3u);

    // Hand-placed regions, one starting off the block grid.
    const tl::test::DiscLayout layout = tl::test::layout_disc(recipe);
    WiaOptions placed = options(rvz, 0, 0, 0x18000);
    for (const auto& e : layout.entries)
      if (!e.is_dir && e.size) placed.regions.push_back({e.offset, e.size});
    // Puts a region in front that runs from 0x80, just past the 128-byte header copy, to the end
    // of the FST.
    placed.regions.insert(placed.regions.begin(), {0x80, layout.fst_offset + layout.fst_size - 0x80});
    // The first file region must start off the 32 KiB grid, because that is the case this round
    // trip exercises.
    ASSERT_NE(placed.regions[1].first % 0x8000, 0u);
    check_round_trip(reference, placed, rvz ? "RVZ, no compression, 96 KiB chunks" : "WIA, no compression, 96 KiB chunks");
  }
}

TEST_F(WiaRefTest, DecoderFailuresNameTheChunk) {
  const Reference& reference = junk_disc();
  for (const WiaOptions& o : {options(true, 5, 3, 0x20000), options(false, 2, 1, 0x20000)}) {
    const Bytes file = tl::test::build_wia_bytes(reference.plain, o);
    const std::string path = dir_.file(o.rvz ? "bad.rvz" : "bad.wia");
    std::string error;
    Bytes bad = file;
    // Group 0 (the system area, compressed) is written right after the headers.
    const size_t data_start = 72 + 0xDC;
    for (size_t i = data_start; i < data_start + 64; ++i) bad[i] ^= 0x5A;
    ASSERT_TRUE(tl::test::write_bytes(path, bad));
    auto blob = gc::open_blob(path, error);
    ASSERT_NE(blob, nullptr) << error;
    uint8_t byte = 0;
    // Offset 0x100 lies past the 128-byte header copy, so group 0 has to be decoded, and that
    // fails.
    EXPECT_FALSE(blob->read(0x100, &byte, 1));
    const std::string prefix = o.rvz ? "RVZ chunk 0: zstd: " : "WIA chunk 0: bzip2: ";
    // Only the prefix is checked, because the decoder's own error text follows it.
    EXPECT_EQ(blob->error.substr(0, prefix.size()), prefix) << blob->error;
    Bytes later(0x1000);
    // 0x60000 falls in chunk 3 of 128 KiB chunks, which decodes normally: the failure stays
    // confined to chunk 0.
    ASSERT_TRUE(blob->read(0x60000, later.data(), later.size())) << blob->error;
    EXPECT_TRUE(std::equal(later.begin(), later.end(), reference.plain.begin() + 0x60000));
  }
}

TEST_F(WiaRefTest, MissingCompressorProperties) {
  const Bytes plain = tl::test::build_disc_bytes(tl::test::small_disc());
  const std::pair<uint32_t, const char*> cases[] = {
      {3, "WIA/RVZ raw data table: missing LZMA properties"},
      {4, "WIA/RVZ raw data table: missing LZMA2 properties"},
  };
  for (const auto& [method, message] : cases) {
    Bytes file = tl::test::build_wia_bytes(plain, options(true, method, 1, 0x20000));
    // Sets the byte at header 2 offset 0xD4 to 4 for LZMA and to 0 for LZMA2. Both are below the
    // property sizes those methods use, which are five bytes and one byte.
    file[72 + 0xD4] = method == 3 ? 4 : 0;
    const std::string path = dir_.file("props.rvz");
    ASSERT_TRUE(tl::test::write_bytes(path, file));
    std::string error;
    // The missing properties are detected when the file is opened, not at the first read.
    EXPECT_EQ(gc::open_blob(path, error), nullptr);
    EXPECT_EQ(error, message);
  }
}

// The standard disc (a file over 4 MiB, nested and non-ASCII names) as RVZ.
TEST_F(WiaRefTest, StandardDiscAsRvz) {
  tl::test::DiscRecipe recipe = tl::test::standard_disc();
  // Fills the gaps with seeded junk, so the RVZ writer has junk to replace with seed records.
  recipe.fill_gap = tl::test::fixture_junk_filler(recipe.id, recipe.disc_number);
  const Reference reference = make_reference(tl::test::build_disc_bytes(recipe));
  WiaOptions o = options(true, 5, 5, 0x20000);
  o.junk_seeds = tl::test::fixture_junk_seeds(recipe.id, recipe.disc_number);
  check_round_trip(reference, o, "RVZ, zstd level 5, 128 KiB chunks");
}

}  // namespace
