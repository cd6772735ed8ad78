/*
 * Checks gc::open_disc and the DiscImage it returns against images built by the test disc builder:
 * header text fields, the flattening of the file system table into paths, one exact message for
 * each kind of open failure, bounds on reads and DOL extraction, and the disc magic check on CISO
 * containers. Most tests build bytes from a recipe, damage a copy through the Image helper, write
 * it with open_bytes and compare the resulting file list or error string. The last test checks
 * that the builder's streamed and in-memory images agree.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "disc/bytes.h"
#include "disc/disc_image.h"
#include "disc/dol.h"
#include "tests/support/disc_builder.h"
#include "tests/support/dol_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using tl::test::DiscLayout;
using tl::test::DiscRecipe;
using tl::test::TempDir;

// A built image plus where its pieces lie, for tests that damage it.
struct Image {
  // Layout and bytes come from the same recipe, so layout offsets point into bytes. The damage
  // helpers change only bytes, leaving layout describing the undamaged disc.
  explicit Image(const DiscRecipe& recipe)
      : layout(tl::test::layout_disc(recipe)), bytes(tl::test::build_disc_bytes(recipe)) {}

  // Overwrites words of FST entry `index`; -1 leaves a word alone.
  void set_entry(uint32_t index, int64_t word0, int64_t word4, int64_t word8) {
    // FST entries are 12 bytes of three big-endian words each, counted from the root at index 0.
    uint8_t* e = &bytes[layout.fst_offset + 12 * index];
    // The int64 parameters let -1 mean unchanged while still carrying any 32-bit value.
    if (word0 >= 0) gc::store_be32(e, static_cast<uint32_t>(word0));
    if (word4 >= 0) gc::store_be32(e + 4, static_cast<uint32_t>(word4));
    if (word8 >= 0) gc::store_be32(e + 8, static_cast<uint32_t>(word8));
  }
  // Word 0, 1 or 2 reads at byte 0, 4 or 8 of the entry. For the root, word 2 is the entry count.
  uint32_t entry_word(uint32_t index, int word) const { return gc::load_be32(&bytes[layout.fst_offset + 12 * index + 4 * word]); }
  // The tests use it for the boot header words at 0x420, 0x424 and 0x428, which the cases below
  // treat as the DOL offset, FST offset and FST size.
  void set_header(uint32_t offset, uint32_t value) { gc::store_be32(&bytes[offset], value); }

  DiscLayout layout;
  std::vector<uint8_t> bytes;
};

// Writes the bytes to a temp file and opens it. By default every call uses the same name and so
// replaces the last image. The error string receives open_disc's message.
std::unique_ptr<gc::DiscImage> open_bytes(const TempDir& dir, const std::vector<uint8_t>& bytes, std::string& error,
                                          const std::string& name = "disc.iso") {
  const std::string path = dir.file(name);
  EXPECT_TRUE(tl::test::write_bytes(path, bytes));
  return gc::open_disc(path, error);
}

// The folder and file names carry multibyte UTF-8 characters, so opening must handle a non-ASCII
// path.
TEST(OpenDisc, StandardDiscFromNonAsciiPath) {
  TempDir dir;
  const DiscRecipe recipe = tl::test::standard_disc();
  const DiscLayout layout = tl::test::layout_disc(recipe);
  std::filesystem::create_directories(dir.path() / std::filesystem::u8path("Sp\xC3\xAD\x65le \xE6\xB8\xB8\xE6\x88\xB2"));
  const std::string path = dir.file("Sp\xC3\xAD\x65le \xE6\xB8\xB8\xE6\x88\xB2/Gallant Gus \xE2\x80\x94 F\xC3\xA1r.iso");
  ASSERT_TRUE(tl::test::write_disc(recipe, path));

  // The sentinel shows that a successful open leaves error untouched.
  std::string error = "untouched";
  auto disc = gc::open_disc(path, error);
  ASSERT_NE(disc, nullptr) << error;
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(disc->image_size, layout.image_size);
  EXPECT_EQ(disc->reader->format(), gc::BlobFormat::Iso);
  const gc::DiscHeader& h = disc->header;
  EXPECT_EQ(h.id, "GQXE7W");
  EXPECT_EQ(h.title, "Gallant Gus: Far Quest");
  EXPECT_EQ(h.magic, 0xC2339F3Du);
  EXPECT_EQ(h.dol_offset, layout.dol_offset);
  EXPECT_EQ(h.fst_offset, layout.fst_offset);
  EXPECT_EQ(h.fst_size, layout.fst_size);

  // files holds one entry per layout entry, in the same order; the root is not listed.
  ASSERT_EQ(disc->files.size(), layout.entries.size());
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    const gc::FileEntry& got = disc->files[i];
    const DiscLayout::Entry& want = layout.entries[i];
    EXPECT_EQ(got.path, want.path) << i;
    EXPECT_EQ(got.is_dir, want.is_dir) << i;
    EXPECT_EQ(got.offset, want.offset) << i;
    EXPECT_EQ(got.size, want.size) << i;
  }
  // Folders come before their contents, and every path is found again.
  for (size_t i = 0; i < disc->files.size(); ++i) {
    const std::string& p = disc->files[i].path;
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string parent = p.substr(0, slash);
    bool seen = false;
    for (size_t j = 0; j < i; ++j) seen |= disc->files[j].is_dir && disc->files[j].path == parent;
    EXPECT_TRUE(seen) << p;
  }
  // find_file resolves file paths only; a folder path gives nullptr.
  for (const tl::test::FixtureFile& f : recipe.files) {
    if (f.is_dir) {
      EXPECT_EQ(disc->find_file(f.path), nullptr) << f.path;
      continue;
    }
    const gc::FileEntry* entry = disc->find_file(f.path);
    ASSERT_NE(entry, nullptr) << f.path;
    EXPECT_EQ(disc->read_bytes(entry->offset, entry->size), f.data) << f.path;
  }
  EXPECT_EQ(disc->find_file("audio"), nullptr);                  // a folder
  EXPECT_EQ(disc->find_file("ZZZ_LAST.TXT"), nullptr);           // case matters
  EXPECT_EQ(disc->find_file("/zzz_last.txt"), nullptr);          // no leading separator
  EXPECT_EQ(disc->read_dol_bytes(), recipe.dol);
}

// Only trailing spaces are trimmed from the title. Leading spaces, inner spaces and a tab before
// the final space stay. A 992-character title with no terminator is kept whole, and an embedded
// zero byte ends it.
TEST(OpenDisc, HeaderTextFields) {
  TempDir dir;
  struct Case {
    std::string title, expected;
  } cases[] = {
      {"Gus   ", "Gus"},
      {"      ", ""},
      {"  Inner  spaces \t ", "  Inner  spaces \t"},
      {std::string(992, 'x'), std::string(992, 'x')},  // no terminator at all
      {std::string("Cut\0after", 9), "Cut"},
  };
  for (const Case& c : cases) {
    // The other header fields are fixed so each case also shows that the title does not disturb
    // them.
    DiscRecipe recipe = tl::test::small_disc();
    recipe.title = c.title;
    recipe.id = "GQXP7W";
    recipe.disc_number = 1;
    recipe.revision = 2;
    std::string error;
    auto disc = open_bytes(dir, tl::test::build_disc_bytes(recipe), error);
    ASSERT_NE(disc, nullptr) << error;
    EXPECT_EQ(disc->header.title, c.expected);
    EXPECT_EQ(disc->header.id, "GQXP7W");
    EXPECT_EQ(disc->header.disc_number, 1);
    EXPECT_EQ(disc->header.revision, 2);
  }
}

TEST(OpenDisc, EveryLoadingErrorHasItsMessage) {
  TempDir dir;
  const Image base(tl::test::small_disc());
  // The root's third word is the number of entries including the root, so in small_disc count is 4
  // and last is 3.
  const uint32_t count = base.entry_word(0, 2);
  const uint32_t last = count - 1;  // data/config.txt
  // The name table fills the rest of the FST after the entries, so names_length is the first name
  // offset out of range.
  const uint32_t names_length = base.layout.fst_size - 12 * count;
  const uint64_t size = base.bytes.size();
  // The cases sit at each boundary. 0x43F bytes is one short of the boot header, while 0x440 has
  // it but no room for the FST. 12 * count - 1 bytes cannot hold every entry, and exactly 12 *
  // count bytes leaves no name table. The wrap cases use 0xFFFFFFF0 + 0x20, which a 32-bit sum
  // would turn into 0x10 and so pass as in range.
  struct Case {
    const char* name;
    std::function<void(Image&)> damage;
    std::string message;
  } cases[] = {
      {"0x43F bytes", [](Image& i) { i.bytes.resize(0x43F); }, "Image is truncated (no boot header)."},
      {"0x440 bytes", [](Image& i) { i.bytes.resize(0x440); },
       "File system table is out of range (bad or truncated dump)."},
      {"FST size 0", [](Image& i) { i.set_header(0x428, 0); },
       "File system table is out of range (bad or truncated dump)."},
      {"FST one byte past the end",
       [size](Image& i) { i.set_header(0x424, static_cast<uint32_t>(size - i.layout.fst_size + 1)); },
       "File system table is out of range (bad or truncated dump)."},
      {"FST range wraps 32 bits",
       [](Image& i) { i.set_header(0x424, 0xFFFFFFF0u); i.set_header(0x428, 0x20); },
       "File system table is out of range (bad or truncated dump)."},
      {"FST of 11 bytes", [](Image& i) { i.set_header(0x428, 11); }, "Could not read file system table."},
      {"count one too many", [count](Image& i) { i.set_header(0x428, 12 * count - 1); },
       "File system table is corrupt."},
      {"huge count", [](Image& i) { i.set_entry(0, -1, -1, 0xFFFFFFFFu); }, "File system table is corrupt."},
      {"name offset at table end", [last, names_length](Image& i) { i.set_entry(last, names_length, -1, -1); },
       "File name offset out of range."},
      {"name offset maximal", [last](Image& i) { i.set_entry(last, 0x00FFFFFF, -1, -1); },
       "File name offset out of range."},
      {"no name table", [count](Image& i) { i.set_header(0x428, 12 * count); }, "File name offset out of range."},
      {"file one byte too long",
       [last, size](Image& i) { i.set_entry(last, -1, -1, static_cast<uint32_t>(size - i.entry_word(last, 1) + 1)); },
       "File 'data/config.txt' lies beyond the end of the image (truncated dump?)."},
      {"file range wraps 32 bits", [last](Image& i) { i.set_entry(last, -1, 0xFFFFFFF0u, 0x20); },
       "File 'data/config.txt' lies beyond the end of the image (truncated dump?)."},
      {"image cut inside a file", [](Image& i) { i.bytes.resize(i.layout.entries.back().offset + 2); },
       "File 'data/config.txt' lies beyond the end of the image (truncated dump?)."},
  };
  // Each case damages a fresh copy of base, so damages never add up.
  for (const Case& c : cases) {
    Image image = base;
    c.damage(image);
    std::string error;
    EXPECT_EQ(open_bytes(dir, image.bytes, error), nullptr) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
  std::string error;
  EXPECT_EQ(gc::open_disc(dir.file("missing.iso"), error), nullptr);
  EXPECT_EQ(error, "Could not open file: " + dir.file("missing.iso"));
  // 64 KiB of zeros is recognized as no image format at all.
  EXPECT_EQ(open_bytes(dir, std::vector<uint8_t>(0x10000, 0), error), nullptr);
  EXPECT_EQ(error, "Not a GameCube disc image (unrecognized format).");
}

TEST(OpenDisc, OddButValidTables) {
  TempDir dir;
  const Image base(tl::test::small_disc());
  // small_disc: 1 opening.bnr, 2 data/ (end 4), 3 data/config.txt
  ASSERT_EQ(base.layout.entries.size(), 3u);
  ASSERT_TRUE(base.layout.entries[1].is_dir);
  const uint64_t size = base.bytes.size();
  struct Case {
    const char* name;
    std::function<void(Image&)> change;
    std::vector<std::string> paths;  // "path" for files, "path/" for folders
  } cases[] = {
      {"root only", [](Image& i) { i.set_entry(0, -1, -1, 1); }, {}},
      {"count 0", [](Image& i) { i.set_entry(0, -1, -1, 0); }, {}},
      {"folder ending at itself", [](Image& i) { i.set_entry(2, -1, -1, 2); },
       {"opening.bnr", "data/", "config.txt"}},
      {"folder ending at 0", [](Image& i) { i.set_entry(2, -1, -1, 0); }, {"opening.bnr", "data/", "config.txt"}},
      {"folder end beyond count", [](Image& i) { i.set_entry(2, -1, -1, 1000); },
       {"opening.bnr", "data/", "data/config.txt"}},
      {"flags 2 is a file",
       [](Image& i) { i.set_entry(2, (2u << 24) | (i.entry_word(2, 0) & 0xFFFFFF), 0x100, 4); },
       {"opening.bnr", "data", "config.txt"}},
      {"flags 255 is a file",
       [](Image& i) { i.set_entry(1, (0xFFu << 24) | (i.entry_word(1, 0) & 0xFFFFFF), -1, -1); },
       {"opening.bnr", "data/", "data/config.txt"}},
      {"file ends exactly at image end",
       [size](Image& i) { i.set_entry(3, -1, -1, static_cast<uint32_t>(size - i.entry_word(3, 1))); },
       {"opening.bnr", "data/", "data/config.txt"}},
      {"empty file at image end", [size](Image& i) { i.set_entry(3, -1, static_cast<uint32_t>(size), 0); },
       {"opening.bnr", "data/", "data/config.txt"}},
      {"name runs to the end of the table",
       [](Image& i) { i.bytes[i.layout.fst_offset + i.layout.fst_size - 1] = 'X'; },
       {"opening.bnr", "data/", "data/config.txtX"}},
  };
  // A root count of 0 or 1 gives no files. A folder whose end index is at or before itself is
  // empty, so config.txt moves to the top level, while an end past the count keeps its contents.
  // Flag bytes 2 and 255 both make a file. A file may end exactly at the image end or be empty
  // there, and a name with no terminator runs to the end of the table.
  for (const Case& c : cases) {
    Image image = base;
    c.change(image);
    std::string error;
    auto disc = open_bytes(dir, image.bytes, error);
    ASSERT_NE(disc, nullptr) << c.name << ": " << error;
    std::vector<std::string> paths;
    // A trailing slash marks folders so the expected lists tell them apart from files.
    for (const gc::FileEntry& f : disc->files) paths.push_back(f.path + (f.is_dir ? "/" : ""));
    EXPECT_EQ(paths, c.paths) << c.name;
  }
}

// Trailing spaces are dropped from each path component but inner ones are kept. "music  /intro
// .dsp  " becomes folder music and file music/intro .dsp, which with plain makes three entries.
TEST(OpenDisc, NamesLoseTrailingSpacesAndOverlongPathsAreRefused) {
  TempDir dir;
  DiscRecipe recipe = tl::test::small_disc();
  recipe.files = {{"music  /intro .dsp  ", {1, 2, 3}}, {"plain", {4}}};
  std::string error;
  auto disc = open_bytes(dir, tl::test::build_disc_bytes(recipe), error);
  ASSERT_NE(disc, nullptr) << error;
  ASSERT_EQ(disc->files.size(), 3u);
  EXPECT_EQ(disc->files[0].path, "music");
  EXPECT_EQ(disc->files[1].path, "music/intro .dsp");
  ASSERT_NE(disc->find_file("music/intro .dsp"), nullptr);

  // 15 folders of 255 bytes plus a 256-byte name: 4096 bytes, the longest allowed.
  const std::string folder(255, 'f');
  // Each of the 15 folders adds 256 bytes with its slash, 3840 in all, before the file name.
  std::string deep;
  for (int i = 0; i < 15; ++i) deep += folder + "/";
  recipe.files = {{deep + std::string(256, 'n'), {1}}};
  disc = open_bytes(dir, tl::test::build_disc_bytes(recipe), error);
  ASSERT_NE(disc, nullptr) << error;
  EXPECT_EQ(disc->files.back().path.size(), 4096u);
  // A 257-byte name makes 4097 bytes, one past the limit, and the whole table is refused as
  // corrupt.
  recipe.files = {{deep + std::string(257, 'n'), {1}}};
  EXPECT_EQ(open_bytes(dir, tl::test::build_disc_bytes(recipe), error), nullptr);
  EXPECT_EQ(error, "File system table is corrupt.");
}

TEST(DiscImage, ReadsStayInsideTheImage) {
  TempDir dir;
  const std::vector<uint8_t> bytes = tl::test::build_disc_bytes(tl::test::small_disc());
  std::string error;
  auto disc = open_bytes(dir, bytes, error);
  ASSERT_NE(disc, nullptr) << error;
  const uint64_t size = disc->image_size;
  ASSERT_EQ(size, bytes.size());

  // read accepts a zero-length read at the end but refuses any range that starts past it or whose
  // end overflows 64 bits, as 1 + UINT64_MAX would.
  uint8_t byte = 0;
  EXPECT_TRUE(disc->read(size - 1, &byte, 1));
  EXPECT_EQ(byte, bytes.back());
  EXPECT_TRUE(disc->read(size, &byte, 0));
  EXPECT_FALSE(disc->read(size, &byte, 1));
  EXPECT_FALSE(disc->read(size + 1, &byte, 0));
  EXPECT_FALSE(disc->read(1, &byte, UINT64_MAX));
  EXPECT_EQ(disc->reader->error, "");  // refused before reaching the reader

  EXPECT_EQ(disc->read_bytes(0, 6), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6));
  EXPECT_EQ(disc->read_bytes(size - 3, 3), std::vector<uint8_t>(bytes.end() - 3, bytes.end()));
  // read_bytes returns an empty vector for any range not wholly inside the image instead of a
  // partial copy, including offsets and lengths whose sum overflows.
  EXPECT_TRUE(disc->read_bytes(size - 3, 4).empty());
  EXPECT_TRUE(disc->read_bytes(UINT64_MAX, 1).empty());
  EXPECT_TRUE(disc->read_bytes(0, UINT64_MAX).empty());
}

// read_dol_bytes needs the 256-byte DOL header and every section it describes inside the image;
// otherwise it returns an empty vector.
TEST(DiscImage, ReadDolBytesNeedsTheWholeDol) {
  TempDir dir;
  const DiscRecipe recipe = tl::test::small_disc();
  const Image base(recipe);
  const uint64_t size = base.bytes.size();
  const uint32_t dol_size = gc::dol_total_size(recipe.dol.data());
  struct Case {
    const char* name;
    std::function<void(Image&)> change;
    bool readable;
  } cases[] = {
      {"as built", [](Image&) {}, true},
      {"header in the last 256 bytes", [size](Image& i) { i.set_header(0x420, static_cast<uint32_t>(size - 256)); },
       true},
      {"header within the last 255 bytes",
       [size](Image& i) { i.set_header(0x420, static_cast<uint32_t>(size - 255)); }, false},
      {"offset beyond the image", [](Image& i) { i.set_header(0x420, 0xFFFFFFFFu); }, false},
      {"sections past the image",
       [size, dol_size, &recipe](Image& i) {
         // Placed one byte later than an exact fit and copied without its last byte, the DOL's
         // sections run one byte past the image end.
         const uint32_t at = static_cast<uint32_t>(size - dol_size + 1);
         std::copy(recipe.dol.begin(), recipe.dol.end() - 1, i.bytes.begin() + at);
         i.set_header(0x420, at);
       },
       false},
      {"sections end at the image end",
       [size, dol_size, &recipe](Image& i) {
         // An exact fit: the DOL's last byte is the image's last byte.
         const uint32_t at = static_cast<uint32_t>(size - dol_size);
         std::copy(recipe.dol.begin(), recipe.dol.end(), i.bytes.begin() + at);
         i.set_header(0x420, at);
       },
       true},
  };
  for (const Case& c : cases) {
    Image image = base;
    c.change(image);
    std::string error;
    auto disc = open_bytes(dir, image.bytes, error);
    ASSERT_NE(disc, nullptr) << c.name << ": " << error;
    const std::vector<uint8_t> dol = disc->read_dol_bytes();
    EXPECT_EQ(!dol.empty(), c.readable) << c.name;
    if (c.readable) {
      // The result is at least the 256-byte header, or the total the header's sections reach if
      // that is larger.
      EXPECT_EQ(dol.size(), std::max<uint32_t>(256, gc::dol_total_size(dol.data()))) << c.name;
    }
  }
  std::string error;
  auto disc = open_bytes(dir, base.bytes, error);
  ASSERT_NE(disc, nullptr);
  gc::DolImage parsed;
  EXPECT_TRUE(gc::parse_dol(disc->read_dol_bytes(), parsed, error)) << error;
}

// A CISO file (32 KiB blocks) holding `data` as its first block.
std::vector<uint8_t> ciso_with_first_block(const std::vector<uint8_t>& data, bool present) {
  // The header is 0x8000 bytes: the magic, a little-endian block size at 4, then the block map
  // from 8, here with one entry. A present block follows the header at 0x8000.
  std::vector<uint8_t> file(0x8000, 0);
  std::copy_n("CISO", 4, file.begin());
  gc::store_le32(&file[4], 0x8000);
  file[8] = present ? 1 : 0;
  if (present) {
    file.resize(0x10000, 0);
    std::copy(data.begin(), data.end(), file.begin() + 0x8000);
  }
  return file;
}

// open_disc reads the disc header out of a CISO's blocks and checks the disc magic there.
TEST(OpenDisc, CompressedImagesAreCheckedForTheDiscMagic) {
  TempDir dir;
  std::string error;
  {
    // The CISO reader opens a file with one present block.
    auto reader = gc::open_blob(
        [&] { auto p = dir.file("probe.ciso"); tl::test::write_bytes(p, ciso_with_first_block({1}, true)); return p; }(),
        error);
    ASSERT_NE(reader, nullptr) << error;
  }
  // 64 bytes of 0x41 leave no disc magic at 0x1C.
  EXPECT_EQ(open_bytes(dir, ciso_with_first_block(std::vector<uint8_t>(64, 0x41), true), error, "a.ciso"), nullptr);
  EXPECT_EQ(error, "Not a GameCube disc image (missing disc magic).");

  error.clear();
  EXPECT_EQ(open_bytes(dir, ciso_with_first_block({}, false), error, "b.ciso"), nullptr);
  EXPECT_EQ(error, "Could not read the disc header: read past end of image");  // no block: an empty image

  // A magic-carrying first block is accepted here and fails later, on the FST.
  std::vector<uint8_t> head(0x440, 0);
  // The magic word at 0x1C is big-endian. Every other header word stays zero, so the FST size of 0
  // fails the range check next.
  gc::store_be32(&head[0x1C], 0xC2339F3Du);
  EXPECT_EQ(open_bytes(dir, ciso_with_first_block(head, true), error, "c.ciso"), nullptr);
  EXPECT_EQ(error, "File system table is out of range (bad or truncated dump).");
}

}  // namespace

namespace {

// The fixture builder itself: the streamed image and the in-memory one agree,
// gaps get the filler's bytes in order, and the size is exactly as asked.
TEST(FixtureBuilder, StreamedAndInMemoryImagesAgree) {
  // Runs four builds: with and without a gap filler, and with the image either 3 MiB plus 5 bytes
  // past the last file's end or 2 bytes short of it.
  TempDir dir;
  for (const bool filled : {false, true}) {
    for (const int64_t extra : {int64_t{3 << 20} + 5, int64_t{-2}}) {
      DiscRecipe recipe = tl::test::small_disc();
      const DiscLayout plain = tl::test::layout_disc(recipe);
      recipe.image_size = static_cast<uint64_t>(
          static_cast<int64_t>(plain.entries.back().offset + plain.entries.back().size) + extra);
      // next is the lowest offset the next gap callback may start at, beginning at the FST's end.
      // ordered stays true only while callbacks never go backwards and no piece exceeds 1 MiB.
      uint64_t next = plain.fst_offset + plain.fst_size;
      bool ordered = true;
      if (filled) {
        recipe.fill_gap = [&](uint64_t offset, uint8_t* data, size_t length) {
          ordered &= offset >= next && length <= (1u << 20);
          next = offset + length;
          // Each gap byte is its image offset times 13 plus 1, kept to 8 bits, so offset 0x10
          // gives 209.
          for (size_t i = 0; i < length; ++i) data[i] = static_cast<uint8_t>((offset + i) * 13 + 1);
        };
      }
      const std::vector<uint8_t> in_memory = tl::test::build_disc_bytes(recipe);
      // Reset so the streamed build's callbacks are checked in order from the start again.
      next = plain.fst_offset + plain.fst_size;
      const std::string path = dir.file("streamed.iso");
      ASSERT_TRUE(tl::test::write_disc(recipe, path));
      next = plain.fst_offset + plain.fst_size;
      EXPECT_TRUE(ordered);

      std::string error;
      auto reader = gc::open_blob(path, error);
      ASSERT_NE(reader, nullptr) << error;
      // Both builds must have exactly the requested size, even the one that cuts into the last
      // file.
      ASSERT_EQ(reader->size(), recipe.image_size);
      ASSERT_EQ(in_memory.size(), recipe.image_size);
      std::vector<uint8_t> streamed(in_memory.size());
      ASSERT_TRUE(reader->read(0, streamed.data(), streamed.size()));
      EXPECT_TRUE(streamed == in_memory) << filled << " " << extra;

      // With no filler the gap byte must be zero; with one it must hold the filler's value for
      // that offset.
      const uint64_t gap_byte = plain.entries[0].offset - 1;  // just before the first file's data
      EXPECT_EQ(in_memory[gap_byte], filled ? static_cast<uint8_t>(gap_byte * 13 + 1) : 0);
    }
  }
}

}  // namespace
