// WIA/RVZ reader with hand-made images (no compression or purge, so the test
// needs no encoder) and the junk generator.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "disc/blob.h"
#include "disc/bytes.h"
#include "disc/junk.h"
#include "disc/rvz_pack.h"
#include "platform/platform.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using gc::load_be32;
using Bytes = std::vector<uint8_t>;

// Header 1 takes the first 72 bytes, and header 2 follows at 0xDC bytes long in these images.
constexpr size_t kHeader2 = 72;  // file offset of header 2

// Describes one raw data table entry: a disc byte range and the run of groups, one per chunk, that
// store it in order.
struct HandRegion {
  uint64_t offset, size;
  uint32_t first_group, group_count;
};

struct HandGroup {
  // Holds the bytes exactly as written to the file. An empty vector gives a zero-size entry, which
  // reads back as all zeros.
  Bytes stored;
  bool compressed = false;  // RVZ size bit 31
  // The length of the packed record stream in an RVZ group; zero means the group is stored
  // unpacked.
  uint32_t packed_size = 0;
};

// A WIA or RVZ file assembled field by field: headers, the two tables stored
// as they are (method 0) or purged (method 1), then the group data.
struct HandImage {
  bool rvz = true;
  uint32_t method = 0;
  // 32 KiB is the smallest size the reader accepts; HeaderChecks shows that 0x4000 is rejected.
  uint32_t chunk_size = 0x8000;
  uint64_t disc_size = 0x40000;
  // These are the 128 bytes copied into header 2. Reads of disc offsets below 0x80 take their
  // bytes from here, not from group 0.
  Bytes disc_head = Bytes(128, 0);
  std::vector<HandRegion> regions;
  std::vector<HandGroup> groups;

  // Lays the file out as header 1, header 2, the raw data table, the group table, then the group
  // data aligned to 4 bytes. The data offset has to be known before the group entries can be
  // written, so it is computed first from the size the stored group table will have.
  Bytes build() const {
    Bytes raw_table;
    for (const HandRegion& r : regions) {
      // Each entry is 24 bytes: offset and size as 64-bit values, then first group and count as
      // 32-bit values, all big-endian.
      uint8_t e[24];
      gc::store_be64(e, r.offset);
      gc::store_be64(e + 8, r.size);
      gc::store_be32(e + 16, r.first_group);
      gc::store_be32(e + 20, r.group_count);
      raw_table.insert(raw_table.end(), e, e + 24);
    }
    raw_table = store_table(raw_table);
    // RVZ entries carry a third word for the packed size; WIA entries end after offset and size.
    const size_t entry_size = rvz ? 12 : 8;
    // The group table directly follows header 2 and the stored raw data table.
    const size_t groups_at = kHeader2 + 0xDC + raw_table.size();
    // A zeroed table of the final length is enough here, because the stored size does not depend
    // on the contents. The result is rounded up to 4 because entries store offset/4: a sum of 460
    // stays 460, and 461 becomes 464.
    size_t data_at = (groups_at + store_table(Bytes(entry_size * groups.size())).size() + 3) / 4 * 4;
    Bytes group_table, data;
    for (const HandGroup& g : groups) {
      uint8_t e[12];
      // The stored offset is in 4-byte units, so the data must stay 4-aligned.
      gc::store_be32(e, static_cast<uint32_t>((data_at + data.size()) / 4));
      // Bit 31 of the size word is the RVZ compressed flag, and the low bits hold the stored
      // length.
      gc::store_be32(e + 4, static_cast<uint32_t>(g.stored.size()) | (g.compressed ? 0x80000000u : 0));
      gc::store_be32(e + 8, g.packed_size);
      group_table.insert(group_table.end(), e, e + entry_size);
      data.insert(data.end(), g.stored.begin(), g.stored.end());
      // Pads each group to a multiple of 4 bytes so the next offset divides evenly.
      data.resize((data.size() + 3) / 4 * 4);
    }
    group_table = store_table(group_table);

    Bytes file(kHeader2 + 0xDC, 0);
    // The four-byte magic selects WIA or RVZ.
    std::memcpy(file.data(), rvz ? "RVZ\x01" : "WIA\x01", 4);
    // Header 1 records the size of header 2.
    gc::store_be32(&file[0x0C], 0xDC);
    // This is the disc size the reader reports as the image length.
    gc::store_be64(&file[0x24], disc_size);
    uint8_t* h = &file[kHeader2];
    // Disc type 1 is the accepted type; HeaderChecks shows that 2 is rejected as a Wii disc and
    // that 0 or 3 are unknown.
    gc::store_be32(h + 0x00, 1);
    gc::store_be32(h + 0x04, method);
    gc::store_be32(h + 0x08, 0);
    gc::store_be32(h + 0x0C, chunk_size);
    std::memcpy(h + 0x10, disc_head.data(), 128);
    gc::store_be32(h + 0xB4, static_cast<uint32_t>(regions.size()));
    // The raw data table begins right after header 2, which is the current file.size() before the
    // tables are appended.
    gc::store_be64(h + 0xB8, file.size());
    gc::store_be32(h + 0xC0, static_cast<uint32_t>(raw_table.size()));
    gc::store_be32(h + 0xC4, static_cast<uint32_t>(groups.size()));
    gc::store_be64(h + 0xC8, groups_at);
    gc::store_be32(h + 0xD0, static_cast<uint32_t>(group_table.size()));
    file.insert(file.end(), raw_table.begin(), raw_table.end());
    file.insert(file.end(), group_table.begin(), group_table.end());
    // Pads with zeros from the end of the group table up to data_at.
    file.resize(data_at, 0);
    file.insert(file.end(), data.begin(), data.end());
    return file;
  }

  // Purge stores a table as one segment plus the (unchecked) hash.
  Bytes store_table(const Bytes& table) const {
    // Method 0 stores tables unchanged.
    if (method != 1) return table;
    // An empty table is written as the hash alone, with no segment header.
    return purge({{0, table}}, table.empty());
  }

  // Each segment is an 8-byte header, holding its offset within the chunk and its length, followed
  // by its bytes. A 20-byte hash field closes the stream, and no_segments leaves only that field.
  static Bytes purge(const std::vector<std::pair<uint32_t, Bytes>>& segments, bool no_segments = false) {
    Bytes out;
    if (!no_segments) {
      for (const auto& [offset, bytes] : segments) {
        uint8_t head[8];
        gc::store_be32(head, offset);
        gc::store_be32(head + 4, static_cast<uint32_t>(bytes.size()));
        out.insert(out.end(), head, head + 8);
        out.insert(out.end(), bytes.begin(), bytes.end());
      }
    }
    // The 20-byte hash field is left as zeros.
    out.resize(out.size() + 20, 0);
    return out;
  }
};

// Builds an RVZ data record: a 4-byte big-endian length followed by the bytes.
Bytes record(const Bytes& data) {
  Bytes out(4);
  gc::store_be32(out.data(), static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// Builds an RVZ junk record: the length with bit 31 set, then the seed that regenerates the bytes
// (68 bytes here).
Bytes junk_record(uint32_t length, const Bytes& seed) {
  Bytes out(4);
  gc::store_be32(out.data(), length | 0x80000000u);
  out.insert(out.end(), seed.begin(), seed.end());
  return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Returns the junk that belongs at disc offset offset. JunkTest shows that only offset modulo
// 0x8000 decides where in the seeded stream the output starts.
Bytes junk_bytes(const Bytes& seed, uint64_t offset, size_t length) {
  Bytes out(length);
  gc::generate_junk(seed.data(), offset, out.data(), length);
  return out;
}

void patch32(Bytes& file, size_t offset, uint32_t value) { gc::store_be32(&file[offset], value); }

class WiaTest : public ::testing::Test {
 protected:
  // Writes the bytes to a temporary file and opens it, using the .rvz extension by default.
  std::unique_ptr<gc::BlobReader> open(const Bytes& file, std::string& error, const std::string& name = "x.rvz") {
    const std::string path = dir_.file(name);
    EXPECT_TRUE(tl::test::write_bytes(path, file));
    return gc::open_blob(path, error);
  }
  std::string open_error(const Bytes& file) {
    std::string error;
    auto blob = open(file, error);
    EXPECT_EQ(blob, nullptr);
    return error;
  }
  tl::test::TempDir dir_;
};

// The reference image for the reading tests: disc bytes the test also keeps in
// plain form, stored as two regions with a gap, a zero group, a packed group
// (data, junk, empty records) and a plain group.
struct Fixture {
  HandImage image;
  Bytes plain;
};

// Two distinct 68-byte seeds for the junk records.
const Bytes kSeed = tl::test::pattern_bytes(68, 7);
const Bytes kSeed2 = tl::test::pattern_bytes(68, 8);

// Builds the same plain disc for both formats. RVZ (method 0) uses plain, zero and packed groups.
// WIA (method 1, purge) stores every chunk as purge segments. In both, group 1 is an empty entry.
Fixture make_fixture(bool rvz) {
  Fixture f;
  HandImage& im = f.image;
  im.rvz = rvz;
  im.method = rvz ? 0 : 1;
  im.disc_size = 0x30000;
  // The plain image starts all zero, so group 1, the gap from 0x18000 to 0x20000 and the tail past
  // 0x2A000 stay zero.
  f.plain.assign(im.disc_size, 0);
  const Bytes head = tl::test::pattern_bytes(0x8000, 1);
  std::copy(head.begin(), head.end(), f.plain.begin());
  // The header copy takes the first 128 bytes of head; group 0's copy of those bytes is
  // overwritten below.
  im.disc_head.assign(head.begin(), head.begin() + 128);

  // Region 0: 0x80..0x18000 (aligned to 0), groups 0-2. Region 1: 0x20000..0x2A000, group 3.
  im.regions = {{0x80, 0x18000 - 0x80, 0, 3}, {0x20000, 0xA000, 3, 2}};
  // Group 0: plain chunk (its first 128 bytes differ on purpose: the header copy wins).
  Bytes g0 = head;
  std::fill(g0.begin(), g0.begin() + 128, 0xEE);
  // Group 1: zeros. Group 2: packed data + junk + empty + junk.
  const Bytes d2 = tl::test::pattern_bytes(0x1234, 2);
  Bytes chunk2 = d2;
  // Junk offsets are disc offsets. Group 2 starts at 0x10000 and its data run is 0x1234 bytes, so
  // junk covers 0x11234 up to 0x16234.
  const Bytes j1 = junk_bytes(kSeed, 0x10000 + 0x1234, 0x5000);
  chunk2.insert(chunk2.end(), j1.begin(), j1.end());
  // A second seed fills the rest of the 32 KiB chunk: 0x8000 - 0x6234 = 0x1DCC bytes.
  const Bytes j2 = junk_bytes(kSeed2, 0x10000 + 0x6234, 0x8000 - 0x6234);
  chunk2.insert(chunk2.end(), j2.begin(), j2.end());
  std::copy(chunk2.begin(), chunk2.end(), f.plain.begin() + 0x10000);
  // Group 3: first chunk of region 1; group 4: its 0x2000-byte tail.
  const Bytes g3 = tl::test::pattern_bytes(0x8000, 3);
  const Bytes g4 = tl::test::pattern_bytes(0x2000, 4);
  std::copy(g3.begin(), g3.end(), f.plain.begin() + 0x20000);
  // Group 4 holds only 0x2000 bytes, because region 1 ends at 0x20000 + 0xA000 = 0x2A000.
  std::copy(g4.begin(), g4.end(), f.plain.begin() + 0x28000);

  if (rvz) {
    // The empty data record between the two junk records must be skipped without producing output.
    const Bytes packed = concat({record(d2), junk_record(0x5000, kSeed), record({}),
                                 junk_record(0x8000 - 0x6234, kSeed2)});
    // Group 2 counts as packed because packed_size is set; group 1 is an empty stored entry that
    // reads as zeros.
    im.groups = {{g0}, {{}}, {packed, false, static_cast<uint32_t>(packed.size())}, {g3}, {g4}};
  } else {
    // Purge: the plain data as segments (some split in two).
    im.groups = {{HandImage::purge({{0, g0}})},
                 {{}},
                 {HandImage::purge({{0, Bytes(chunk2.begin(), chunk2.begin() + 0x4000)},
                                    {0x4000, Bytes(chunk2.begin() + 0x4000, chunk2.end())}})},
                 {HandImage::purge({{0, Bytes(g3.begin(), g3.begin() + 100)}, {100, Bytes(g3.begin() + 100, g3.end())}})},
                 {HandImage::purge({{0, g4}})}};
  }
  return f;
}

TEST_F(WiaTest, ReadsRegionsGapsZeroGroupsAndPackedChunks) {
  for (bool rvz : {true, false}) {
    SCOPED_TRACE(rvz ? "RVZ" : "WIA");
    const Fixture f = make_fixture(rvz);
    std::string error;
    // The file name's extension matches the format under test.
    auto blob = open(f.image.build(), error, rvz ? "a.rvz" : "a.wia");
    ASSERT_NE(blob, nullptr) << error;
    EXPECT_EQ(blob->format(), rvz ? gc::BlobFormat::Rvz : gc::BlobFormat::Wia);
    EXPECT_EQ(blob->size(), f.plain.size());
    EXPECT_EQ(blob->describe(), rvz ? "RVZ, no compression, 32 KiB chunks" : "WIA, purge, 32 KiB chunks");

    Bytes whole(f.plain.size());
    ASSERT_TRUE(blob->read(0, whole.data(), whole.size())) << blob->error;
    EXPECT_TRUE(whole == f.plain);
    // Odd pieces crossing the header copy, chunk, region and gap edges.
    const std::pair<uint64_t, uint64_t> pieces[] = {{0, 1},          {100, 60},       {0x7FF0, 0x20},
                                                    {0x11230, 0x10}, {0x16233, 2},    {0x17FFF, 0x9000},
                                                    {0x27FFE, 0x4},  {0x29FFF, 0x6001}};
    // 0x17FFF plus 0x9000 runs from the end of region 0, through the zero gap and into region 1.
    // 0x29FFF plus 0x6001 ends exactly at the disc size of 0x30000.
    for (const auto& [offset, length] : pieces) {
      Bytes piece(length);
      ASSERT_TRUE(blob->read(offset, piece.data(), length)) << blob->error;
      EXPECT_TRUE(std::equal(piece.begin(), piece.end(), f.plain.begin() + offset)) << std::hex << offset;
    }
    uint8_t byte = 0;
    // A zero-length read at the very end succeeds.
    EXPECT_TRUE(blob->read(blob->size(), &byte, 0));
    // A read that runs one byte past the end fails entirely; it does not return a short read.
    EXPECT_FALSE(blob->read(blob->size() - 1, &byte, 2));
    EXPECT_EQ(blob->error, "read past end of image");
    // Offset plus length would overflow 64 bits here, and the read must still fail.
    EXPECT_FALSE(blob->read(~uint64_t{0}, &byte, 2));
  }
}

TEST_F(WiaTest, DescribesChunkSize) {
  Fixture f = make_fixture(true);
  // With a 2 MiB chunk size and only group 0 kept, the single region is shrunk to fit that one
  // group.
  f.image.chunk_size = 0x200000;
  f.image.regions = {{0x80, 0x8000 - 0x80, 0, 1}};
  f.image.groups.resize(1);
  std::string error;
  auto blob = open(f.image.build(), error);
  ASSERT_NE(blob, nullptr) << error;
  EXPECT_EQ(blob->describe(), "RVZ, no compression, 2 MiB chunks");
}

TEST_F(WiaTest, HeaderChecks) {
  const Bytes valid = make_fixture(true).image.build();
  const Bytes valid_wia = make_fixture(false).image.build();
  struct Case {
    const char* name;
    bool wia;
    std::function<void(Bytes&)> change;
    const char* message;  // nullptr = opens
  };
  const size_t h2 = kHeader2;
  // Each case changes one field of a valid RVZ file, or of a WIA file when wia is set. The limits
  // seen here are: header 2 size from 220 to 65536; chunk size a nonzero multiple of 32 KiB up to
  // 256 MiB; disc size 1087 rejected and at most 16 GiB. At 0x1000000 groups or fewer and 1024
  // regions or fewer, the header check passes and the table checks come next.
  const Case cases[] = {
      {"short header 1", false, [](Bytes& b) { b.resize(71); }, "WIA/RVZ header is truncated."},
      {"header 2 size 219", false, [](Bytes& b) { patch32(b, 0x0C, 219); }, "WIA/RVZ disc header is invalid."},
      {"header 2 size 65537", false, [](Bytes& b) { patch32(b, 0x0C, 65537); }, "WIA/RVZ disc header is invalid."},
      {"header 2 past the file", false, [](Bytes& b) { patch32(b, 0x0C, 65536); b.resize(kHeader2 + 65535); },
       "WIA/RVZ disc header is truncated."},
      {"short header 2", false, [](Bytes& b) { b.resize(kHeader2 + 0xDB); }, "WIA/RVZ disc header is truncated."},
      {"Wii disc", false, [=](Bytes& b) { patch32(b, h2, 2); }, "This is a Wii disc image, not a GameCube one."},
      {"partitions", false, [=](Bytes& b) { patch32(b, h2 + 0x90, 1); },
       "This is a Wii disc image, not a GameCube one."},
      {"disc type 3", false, [=](Bytes& b) { patch32(b, h2, 3); }, "Unknown disc type in WIA/RVZ header."},
      {"disc type 0", false, [=](Bytes& b) { patch32(b, h2, 0); }, "Unknown disc type in WIA/RVZ header."},
      {"RVZ purge", false, [=](Bytes& b) { patch32(b, h2 + 4, 1); }, "Unsupported WIA/RVZ compression method."},
      {"RVZ method 6", false, [=](Bytes& b) { patch32(b, h2 + 4, 6); }, "Unsupported WIA/RVZ compression method."},
      {"WIA zstd", true, [=](Bytes& b) { patch32(b, h2 + 4, 5); }, "Unsupported WIA/RVZ compression method."},
      {"chunk 0x4000", false, [=](Bytes& b) { patch32(b, h2 + 0x0C, 0x4000); }, "WIA/RVZ chunk size is invalid."},
      {"chunk 0x9000", false, [=](Bytes& b) { patch32(b, h2 + 0x0C, 0x9000); }, "WIA/RVZ chunk size is invalid."},
      {"chunk 0", false, [=](Bytes& b) { patch32(b, h2 + 0x0C, 0); }, "WIA/RVZ chunk size is invalid."},
      {"chunk 256 MiB + 32 KiB", false, [=](Bytes& b) { patch32(b, h2 + 0x0C, 0x10008000); },
       "WIA/RVZ chunk size is invalid."},
      {"chunk 256 MiB", false, [=](Bytes& b) { patch32(b, h2 + 0x0C, 0x10000000); }, nullptr},
      {"disc size 1087", false, [](Bytes& b) { gc::store_be64(&b[0x24], 1087); }, "WIA/RVZ header is invalid."},
      {"disc size 16 GiB + 1", false, [](Bytes& b) { gc::store_be64(&b[0x24], 0x400000001ull); },
       "WIA/RVZ header is invalid."},
      {"disc size 16 GiB", false, [](Bytes& b) { gc::store_be64(&b[0x24], 0x400000000ull); }, nullptr},
      {"0x1000001 groups", false, [=](Bytes& b) { patch32(b, h2 + 0xC4, 0x1000001); }, "WIA/RVZ header is invalid."},
      {"1025 regions", false, [=](Bytes& b) { patch32(b, h2 + 0xB4, 1025); }, "WIA/RVZ header is invalid."},
      {"raw data table past the file", false, [=](Bytes& b) { patch32(b, h2 + 0xC0, 0x7FFFFFFF); },
       "WIA/RVZ raw data table: table is truncated"},
      {"raw data table offset past the file", false, [=](Bytes& b) { gc::store_be64(&b[h2 + 0xB8], ~0ull); },
       "WIA/RVZ raw data table: table is truncated"},
      {"raw data table short", false, [=](Bytes& b) { patch32(b, h2 + 0xC0, 47); },
       "WIA/RVZ raw data table: stored data too short"},
      {"hostile group count", false, [=](Bytes& b) { patch32(b, h2 + 0xC4, 0x1000000); },
       "WIA/RVZ group table: stored data too short"},
      {"group table past the file", false, [=](Bytes& b) { patch32(b, h2 + 0xD0, 0xFFFFFFFF); },
       "WIA/RVZ group table: table is truncated"},
      {"purge table without hash", true, [=](Bytes& b) { patch32(b, h2 + 0xC0, 19); },
       "WIA/RVZ raw data table: purge data too short"},
      {"purge table segment out of range", true, [=](Bytes& b) { patch32(b, load_be32(&b[h2 + 0xBC]) + 4, 49); },
       "WIA/RVZ raw data table: purge segment out of range"},
      {"purge table with a cut segment header", true,
       [=](Bytes& b) { patch32(b, h2 + 0xC0, 24 * 2 + 8 + 20 + 4); },  // fits 4 bytes of a second header
       "WIA/RVZ raw data table: purge segment header truncated"},
      {"region needs more groups", false, [=](Bytes& b) { patch32(b, load_be32(&b[h2 + 0xBC]) + 20, 2); },
       "WIA/RVZ raw data table is corrupt."},
      {"region past the group table", false, [=](Bytes& b) { patch32(b, load_be32(&b[h2 + 0xBC]) + 24 + 16, 4); },
       "WIA/RVZ raw data table is corrupt."},
      {"region size overflows", false,
       [=](Bytes& b) { gc::store_be64(&b[load_be32(&b[h2 + 0xBC]) + 8], ~0ull - 0x10); },
       "WIA/RVZ raw data table is corrupt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from a fresh copy, so changes do not accumulate.
    Bytes file = c.wia ? valid_wia : valid;
    c.change(file);
    std::string error;
    auto blob = open(file, error, c.wia ? "c.wia" : "c.rvz");
    // A null message means the change stays within the limits and the file must open.
    if (c.message) {
      EXPECT_EQ(blob, nullptr);
      EXPECT_EQ(error, c.message);
    } else {
      EXPECT_NE(blob, nullptr) << error;
    }
  }
}

TEST_F(WiaTest, ChunkErrorsNameTheGroupAndLeaveOthersReadable) {
  // Marks the whole stored stream as packed data.
  auto packed = [](Bytes stored) {
    const uint32_t size = static_cast<uint32_t>(stored.size());
    return HandGroup{std::move(stored), false, size};
  };
  Bytes cut_record = record(Bytes(0x100, 1));
  // The record announces 0x100 bytes but is cut to 0x80 bytes in total, header included.
  cut_record.resize(0x80);
  const HandGroup short_plain{Bytes(0x7FFF, 1)};
  HandGroup longer_than_stored = packed(record(Bytes(0x8000, 1)));
  // packed_size claims 4 more bytes than are actually stored.
  longer_than_stored.packed_size += 4;
  HandGroup absurd = packed(record(Bytes(0x8000, 1)));
  absurd.packed_size = 0xFFFFFFFFu;
  struct Case {
    const char* name;
    uint32_t group;
    HandGroup stored;
    const char* message;
  };
  // Packed records must add up to exactly one 0x8000-byte chunk: 0x8001 bytes overruns it, and
  // 0x100 bytes leaves it short. A plain group must supply the full chunk, so 0x7FFF bytes is too
  // short.
  const Case cases[] = {
      {"run too long", 2, packed(record(Bytes(0x8001, 1))), "RVZ chunk 2: packed run too long"},
      {"stream ends", 2, packed(record(Bytes(0x100, 1))), "RVZ chunk 2: packed data truncated"},
      {"data record cut", 2, packed(cut_record), "RVZ chunk 2: packed data truncated"},
      {"seed cut", 2, packed(junk_record(0x8000, Bytes(67, 1))), "RVZ chunk 2: junk seed truncated"},
      {"packed group shorter than its packed size", 2, longer_than_stored, "RVZ chunk 2: stored data too short"},
      {"absurd packed size", 2, absurd, "RVZ chunk 2: packed size is invalid"},
      {"plain group too short", 3, short_plain, "RVZ chunk 3: stored data too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f = make_fixture(true);
    f.image.groups[c.group] = c.stored;
    std::string error;
    auto blob = open(f.image.build(), error);
    ASSERT_NE(blob, nullptr) << error;
    // Group 2 covers disc offset 0x10000, and group 3 starts region 1 at 0x20000.
    const uint64_t bad = c.group == 2 ? 0x10000 : 0x20000;
    Bytes chunk(0x8000);
    EXPECT_FALSE(blob->read(bad, chunk.data(), chunk.size()));
    EXPECT_EQ(blob->error, c.message);
    // Group 0 still reads correctly after the failure, so the error does not poison the reader.
    ASSERT_TRUE(blob->read(0x200, chunk.data(), chunk.size())) << blob->error;
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.end(), f.plain.begin() + 0x200));
    EXPECT_FALSE(blob->read(bad + 5, chunk.data(), 1));  // the failed slot was not kept
    EXPECT_EQ(blob->error, c.message);
  }
}

TEST_F(WiaTest, PurgeErrors) {
  Bytes cut_header = HandImage::purge({{0, Bytes(16, 1)}});
  cut_header.insert(cut_header.begin() + 24, {0, 0, 0, 0});  // 4 stray bytes before the hash
  Bytes into_hash = HandImage::purge({{0, Bytes(16, 1)}});
  // Sets the segment length to 17, one more than its 16 bytes, so the segment reaches into the
  // hash.
  gc::store_be32(&into_hash[4], 17);
  // 19 bytes cannot hold the 20-byte hash. 0x7FFF plus 2 ends past the 0x8000 chunk. 0xFFFFFFFF
  // must be reported as out of range once its length is added.
  const std::pair<Bytes, const char*> cases[] = {
      {Bytes(19, 0), "WIA chunk 0: purge data too short"},
      {cut_header, "WIA chunk 0: purge segment header truncated"},
      {into_hash, "WIA chunk 0: purge segment out of range"},
      {HandImage::purge({{0x7FFF, Bytes(2, 1)}}), "WIA chunk 0: purge segment out of range"},
      {HandImage::purge({{0xFFFFFFFF, Bytes(1, 1)}}), "WIA chunk 0: purge segment out of range"},
  };
  for (const auto& [stored, message] : cases) {
    Fixture f = make_fixture(false);
    f.image.groups[0].stored = stored;
    std::string error;
    auto blob = open(f.image.build(), error, "p.wia");
    ASSERT_NE(blob, nullptr) << error;
    uint8_t byte;
    // 0x100 lies past the header copy, so group 0 has to be decoded.
    EXPECT_FALSE(blob->read(0x100, &byte, 1));
    EXPECT_EQ(blob->error, message);
  }
}

TEST_F(WiaTest, MissingGroupDataFailsOnlyWhereRead) {
  Fixture f = make_fixture(true);
  Bytes file = f.image.build();
  file.resize(file.size() - 0x100);  // cuts the last group
  std::string error;
  auto blob = open(file, error);
  ASSERT_NE(blob, nullptr) << error;
  Bytes piece(0x100);
  ASSERT_TRUE(blob->read(0, piece.data(), 128)) << blob->error;
  ASSERT_TRUE(blob->read(0x8000, piece.data(), piece.size())) << blob->error;  // zero group
  // 0x28000 falls in group 4, whose data was cut off.
  EXPECT_FALSE(blob->read(0x28000, piece.data(), piece.size()));
  EXPECT_EQ(blob->error, "read error (file truncated?)");

  // Header copy and zero groups do not touch the file's group data at all.
  Fixture g = make_fixture(true);
  file = g.image.build();
  // The group table offset is a 64-bit field at header 2 offset 0xC8; its low 32 bits at 0xCC are
  // enough for these small files.
  const size_t groups_at = load_be32(&file[kHeader2 + 0xCC]);
  // Rewrites group 0's offset word, which is in 4-byte units, so it points far past the end of the
  // file.
  patch32(file, groups_at, 0x7FFFFFFF);  // group 0 far past the end
  blob = open(file, error);
  ASSERT_NE(blob, nullptr) << error;
  // Bytes 0 to 127 come from the header copy, so this read succeeds.
  ASSERT_TRUE(blob->read(0, piece.data(), 128)) << blob->error;
  EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 128, g.plain.begin()));
  // Offset 128 needs group 0's data, so this read fails.
  EXPECT_FALSE(blob->read(128, piece.data(), 1));
  EXPECT_EQ(blob->error, "read error (file truncated?)");
}

// The cache keeps the three most recently used chunks: bytes rewritten in the
// file behind a cached chunk are not seen until that chunk has been evicted.
TEST_F(WiaTest, ThreeChunkCacheIsLeastRecentlyUsed) {
  const Fixture f = make_fixture(true);
  const Bytes file = f.image.build();
  std::string error;
  auto blob = open(file, error, "cache.rvz");
  ASSERT_NE(blob, nullptr) << error;
  auto byte_at = [&](uint64_t offset) {
    uint8_t byte = 0;
    EXPECT_TRUE(blob->read(offset, &byte, 1)) << blob->error;
    return byte;
  };
  // Groups 0, 3 and 4 are stored plain at these disc offsets.
  const uint64_t g0 = 0x200, g3 = 0x20000, g4 = 0x28000;
  byte_at(g0);
  byte_at(g3);
  byte_at(g4);
  byte_at(g0);  // g3 is now the least recently used

  const size_t groups_at = load_be32(&file[kHeader2 + 0xCC]);
  // RVZ group entries are 12 bytes long, and the first word of each is the data offset divided by
  // 4.
  auto data_of = [&](uint32_t g) { return uint64_t{load_be32(&file[groups_at + 12 * g])} * 4; };
  // Writes through a separate handle while the reader stays open.
  std::FILE* out = platform::open_file(dir_.file("cache.rvz"), "r+b");
  ASSERT_NE(out, nullptr);
  // Flips one byte in each group's stored data at the spot read later: 0x200 into group 0, and the
  // first byte of groups 3 and 4.
  for (uint64_t at : {data_of(0) + 0x200, data_of(3), data_of(4)}) {
    const uint8_t flipped = static_cast<uint8_t>(file[at] ^ 0xFF);
    ASSERT_TRUE(platform::seek(out, at));
    ASSERT_EQ(std::fwrite(&flipped, 1, 1, out), 1u);
  }
  std::fclose(out);

  EXPECT_EQ(byte_at(g0), f.plain[g0]);  // cached
  byte_at(0x10000);                     // loads group 2, evicting group 3
  EXPECT_EQ(byte_at(g4), f.plain[g4]);  // still cached
  EXPECT_EQ(byte_at(g3), f.plain[g3] ^ 0xFF);  // read again from the file
}

TEST(JunkTest, MatchesStraightTranscription) {
  // The generator as literally described: words, the bit mix, byte swap, four
  // advances, output in little-endian memory order.
  auto reference = [](const Bytes& seed, size_t length) {
    std::vector<uint32_t> w(521);
    // The 17 big-endian seed words (68 bytes) start the 521-word state.
    for (int i = 0; i < 17; ++i) w[i] = gc::load_be32(&seed[4 * i]);
    // Each remaining word is built from three earlier words by shifts and xors.
    for (int i = 17; i < 521; ++i) w[i] = (w[i - 17] << 23) ^ (w[i - 16] >> 9) ^ w[i - 1];
    for (uint32_t& x : w) {
      // Replaces bits 16 to 23 with bits 18 to 25 of x and keeps the other bits; the next line
      // then byte-swaps the result.
      const uint32_t m = (x & 0xFF00FFFFu) | ((x >> 2) & 0x00FF0000u);
      x = (m >> 24) | ((m >> 8) & 0xFF00u) | ((m << 8) & 0xFF0000u) | (m << 24);
    }
    // Each advance xors the state with itself shifted by 32 words; the first loop wraps around to
    // the end of the state. Four advances run before the first output.
    auto advance = [&] {
      for (int i = 0; i < 32; ++i) w[i] ^= w[i + 489];
      for (int i = 32; i < 521; ++i) w[i] ^= w[i - 32];
    };
    for (int i = 0; i < 4; ++i) advance();
    Bytes out;
    while (out.size() < length) {
      // Each state gives 521 * 4 = 2084 bytes, low byte of each word first, which is why 2084
      // appears among the offsets below.
      for (uint32_t x : w)
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(x >> (8 * b)));
      advance();
    }
    out.resize(length);
    return out;
  };
  for (uint32_t s : {1u, 2u, 3u}) {
    const Bytes seed = tl::test::pattern_bytes(68, s);
    const Bytes expected = reference(seed, 0x8000);
    EXPECT_TRUE(junk_bytes(seed, 0, 0x8000) == expected);
    // Any offset inside a block starts at offset mod 0x8000 of the stream.
    for (uint64_t offset : {uint64_t{1}, uint64_t{2083}, uint64_t{2084}, uint64_t{0x8000 + 2084},
                            uint64_t{0x8000 * 77 + 5000}, uint64_t{0x7FFF}}) {
      // 2083 and 2084 straddle the end of the first 2084-byte state. 0x8000*77+5000 checks that
      // only the position within the block counts.
      const uint64_t at = offset % 0x8000;
      const Bytes got = junk_bytes(seed, offset, 0x8000 - at);
      EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + at)) << offset;
    }
  }
  // A zero seed stays zero; different seeds differ.
  EXPECT_EQ(junk_bytes(Bytes(68, 0), 0, 4096), Bytes(4096, 0));
  EXPECT_NE(junk_bytes(kSeed, 0, 64), junk_bytes(kSeed2, 0, 64));
}

TEST(JunkTest, PiecesContinueTheStream) {
  gc::JunkGenerator whole;
  whole.seed(kSeed.data());
  Bytes expected(3 * 2084 + 7);
  whole.generate(expected.data(), expected.size());

  gc::JunkGenerator pieces;
  pieces.seed(kSeed.data());
  Bytes got(expected.size());
  size_t at = 0;
  // The piece sizes cross the 2084-byte state boundary and include a zero-length piece.
  for (size_t n : {size_t{1}, size_t{2083}, size_t{0}, size_t{2084}, size_t{1000}}) {
    pieces.generate(got.data() + at, n);
    at += n;
  }
  // skip(50) must move the stream forward exactly as if 50 bytes had been generated.
  pieces.skip(50);
  at += 50;
  pieces.generate(got.data() + at, got.size() - at);
  // 1+2083+0+2084+1000 = 5168 bytes come before the skip. The 50 skipped bytes of got are left
  // unchecked, and the comparison resumes at 5218.
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + 5168, expected.begin()));
  EXPECT_TRUE(std::equal(got.begin() + 5218, got.end(), expected.begin() + 5218));
}

TEST(RvzUnpackTest, RecordsFillTheChunkExactly) {
  const Bytes data = tl::test::pattern_bytes(10, 9);
  const Bytes packed = concat({record({}), junk_record(0, kSeed), record(data), junk_record(30, kSeed)});
  Bytes out(40, 0xAA);
  std::string error;
  // The chunk starts at disc offset 0x8000*3+100. The empty and zero-length records add nothing,
  // and the 10 data bytes come next, so the junk starts at 0x8000*3+110, which is position 110
  // within the block.
  ASSERT_TRUE(gc::rvz_unpack(packed.data(), packed.size(), 0x8000 * 3 + 100, out.data(), out.size(), error))
      << error;
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  const Bytes junk = junk_bytes(kSeed, 110, 30);
  EXPECT_TRUE(std::equal(junk.begin(), junk.end(), out.begin() + 10));
  // Records after the chunk is full are ignored; a zero-length chunk needs none.
  Bytes longer = concat({packed, Bytes{1, 2, 3}});
  EXPECT_TRUE(gc::rvz_unpack(longer.data(), longer.size(), 0, out.data(), out.size(), error));
  EXPECT_TRUE(gc::rvz_unpack(nullptr, 0, 0, out.data(), 0, error));
}

}  // namespace
