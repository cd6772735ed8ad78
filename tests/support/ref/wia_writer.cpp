/*
 * Builds a WIA or RVZ image from a plain disc image that a read callback supplies. write_image
 * first reserves room for both headers and plans the raw-data regions. It then reads each region
 * chunk by chunk, optionally splits RVZ chunks into data and junk-seed records, compresses each
 * group and appends it to a Sink at a 4-byte-aligned offset. The region and group tables are
 * compressed with the same method and appended last. Only then are the headers filled in and
 * patched over the placeholder at offset 0, so a Sink must accept in-order writes plus one later
 * patch. The public entry points differ only in where the plain image comes from and which Sink
 * receives the bytes.
 */
#include "tests/support/ref/wia_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "disc/bytes.h"
#include "disc/junk.h"
#include "platform/platform.h"
#include "tests/support/ref/bzip2_ref.h"
#include "tests/support/ref/lzma_ref.h"
#include "tests/support/ref/zstd_ref.h"

namespace tl::test {
namespace {

using Bytes = std::vector<uint8_t>;

// Junk seeds, zero-gap detection and aligned region starts all work in units of the junk
// generator's block.
constexpr uint64_t kBlock = gc::JunkGenerator::kBlockSize;
// The two headers sit back to back at offset 0, and the second begins at kHeader1Size.
constexpr size_t kHeader1Size = 72;
constexpr size_t kHeader2Size = 0xDC;
constexpr size_t kMinJunkRun = 128;  // shorter matches are left as data
// A purge segment ends only at a run of this many zero bytes; shorter zero runs stay inside the
// segment.
constexpr size_t kPurgeMinZeroRun = 32;

// The output file, or memory; written in order, headers patched at the end.
class Sink {
 public:
  virtual ~Sink() = default;
  // Appends at the current end and advances position by length.
  virtual bool write(const uint8_t* data, size_t length) = 0;
  // Overwrites bytes already written without changing position.
  virtual bool patch(uint64_t offset, const uint8_t* data, size_t length) = 0;
  // Bytes written so far; group and table offsets are taken from it.
  uint64_t position = 0;
  // Writes 0 to 3 zero bytes so the next write starts on a 4-byte boundary, e.g. 1 byte at
  // position 0x123 and none at 0x124.
  bool pad_to_4() {
    static const uint8_t zeros[4] = {};
    return write(zeros, (4 - position % 4) % 4);
  }
};

class FileSink final : public Sink {
 public:
  explicit FileSink(std::FILE* file) : file_(file) {}
  bool write(const uint8_t* data, size_t length) override {
    position += length;
    // A zero-length write succeeds without calling fwrite, which pad_to_4 relies on when already
    // aligned.
    return length == 0 || std::fwrite(data, 1, length, file_) == length;
  }
  bool patch(uint64_t offset, const uint8_t* data, size_t length) override {
    // Seeks back to position afterwards, so later writes still append at the end.
    return platform::seek(file_, offset) && std::fwrite(data, 1, length, file_) == length &&
           platform::seek(file_, position);
  }

 private:
  std::FILE* file_;
};

class MemorySink final : public Sink {
 public:
  bool write(const uint8_t* data, size_t length) override {
    bytes.insert(bytes.end(), data, data + length);
    position += length;
    return true;
  }
  bool patch(uint64_t offset, const uint8_t* data, size_t length) override {
    // The range must lie inside bytes already written; write_image only patches the header
    // placeholder it wrote first.
    std::memcpy(bytes.data() + offset, data, length);
    return true;
  }
  Bytes bytes;
};

// Bit mixer that spreads every input bit over the 64-bit result; make_fixture_seed chains it to
// derive seed words.
uint64_t mix64(uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  return x ^ (x >> 33);
}

// Derives a block's 68-byte seed from the disc ID, disc number and block index. The ID's bytes are
// folded into a state and the block index is mixed in. Then 17 more mixing steps each yield one
// big-endian word from bits 16-47 of the state (17 × 4 = 68 bytes). Equal inputs give equal seeds,
// so the junk filler and the seed function agree.
void make_fixture_seed(const std::string& disc_id, uint8_t disc_number, uint64_t block_index, uint8_t* seed) {
  uint64_t state = disc_number;
  for (char c : disc_id) state = mix64(state * 131 + static_cast<uint8_t>(c));
  state = mix64(state ^ (block_index * 0x9E3779B97F4A7C15ull));
  for (size_t i = 0; i < 17; ++i) {
    state = mix64(state + i + 1);
    gc::store_be32(seed + 4 * i, static_cast<uint32_t>(state >> 16));
  }
}

// Compression of one payload with the image's method; `compressor_data`
// receives the header bytes the decoder needs.
class Compressor {
 public:
  // LZMA uses the level clamped to 0-9 and a dictionary of at least one chunk and at least 64 KiB.
  // Compressing a 16-byte probe captures the property bytes these options produce: 5 for LZMA, 1
  // for LZMA2, none otherwise.
  Compressor(uint32_t method, int32_t level, uint32_t chunk_size) : method_(method), level_(level) {
    lzma_.preset = static_cast<uint32_t>(std::clamp(level, 0, 9));
    lzma_.dict_size = std::max<uint32_t>(chunk_size, 1u << 16);
    Bytes probe(16, 0);
    if (method == 3) liblzma_lzma1(probe.data(), probe.size(), lzma_, compressor_data);
    if (method == 4) liblzma_lzma2(probe.data(), probe.size(), lzma_, compressor_data);
    compressor_data_length = method == 3 ? 5 : method == 4 ? 1 : 0;
  }

  // Method 0 returns the payload unchanged and 1 the purge format, while an unknown method aborts.
  // Per-call LZMA properties are dropped because the constructor already captured them with the
  // same options.
  Bytes compress(const Bytes& data) const {
    uint8_t properties[5];
    switch (method_) {
      case 0: return data;
      case 1: return purge(data);
      case 2: return libbz2_compress(data.data(), data.size(), std::clamp(level_, 1, 9));
      case 3: return liblzma_lzma1(data.data(), data.size(), lzma_, properties);
      case 4: return liblzma_lzma2(data.data(), data.size(), lzma_, properties);
      case 5: {
        ZstdOptions options;
        options.level = level_;
        return zstd_compress(data, options);
      }
      default: std::abort();
    }
  }

  // Copied into the second header's compressor data field; only the first compressor_data_length
  // bytes count.
  uint8_t compressor_data[5] = {};
  size_t compressor_data_length = 0;

 private:
  // Segments of the non-zero bytes, then the 20-byte hash (zeros here: the
  // reader does not check it).
  static Bytes purge(const Bytes& data) {
    // Each segment starts at a non-zero byte and is stored as a big-endian offset and length, then
    // the bytes. Take 00 00 AA 00 BB followed by 32 zeros: the loop skips to offset 2, the lone
    // zero stays inside the segment, and the 32 zeros end it, giving offset 2 and length 3.
    Bytes out;
    size_t i = 0;
    while (i < data.size()) {
      while (i < data.size() && data[i] == 0) ++i;
      if (i == data.size()) break;
      size_t end = i, zeros = 0;
      // end stops just past the last non-zero byte, so the closing zeros, or fewer than 32 zeros
      // at the end of the data, are left out.
      while (end + zeros < data.size() && zeros < kPurgeMinZeroRun) {
        if (data[end + zeros] == 0) {
          ++zeros;
        } else {
          end += zeros + 1;
          zeros = 0;
        }
      }
      uint8_t head[8];
      gc::store_be32(head, static_cast<uint32_t>(i));
      gc::store_be32(head + 4, static_cast<uint32_t>(end - i));
      out.insert(out.end(), head, head + 8);
      out.insert(out.end(), data.begin() + i, data.begin() + end);
      i = end;
    }
    out.resize(out.size() + 20, 0);
    return out;
  }

  uint32_t method_;
  int32_t level_;
  LzmaOptions lzma_;
};

// Splits a chunk into data and junk records; empty when no junk was found.
Bytes pack_chunk(const Bytes& chunk, uint64_t disc_offset, const JunkSeedFn& junk_seeds, WiaStats& stats) {
  // A run of the chunk as [begin, end) relative to the chunk start; junk runs also keep their
  // block's seed.
  struct Record {
    bool junk;
    size_t begin, end;
    uint8_t seed[68];
  };
  std::vector<Record> records;
  // Merges adjacent data runs into one record and drops empty ranges, so seedless blocks next to
  // plain data yield a single record.
  auto add_data = [&](size_t begin, size_t end) {
    if (begin == end) return;
    if (!records.empty() && !records.back().junk && records.back().end == begin) {
      records.back().end = end;
    } else {
      records.push_back({false, begin, end, {}});
    }
  };
  // Holds the junk that the block's seed generates, compared byte by byte with the chunk.
  Bytes expected(kBlock);
  uint8_t seed[68];
  size_t junk_runs = 0;
  // Steps through the chunk one block at a time and asks for a seed at each disc offset; the last
  // step may be shorter.
  for (size_t block = 0; block < chunk.size(); block += kBlock) {
    const size_t block_end = std::min<size_t>(chunk.size(), block + kBlock);
    if (!junk_seeds(disc_offset + block, seed)) {
      add_data(block, block_end);
      continue;
    }
    gc::generate_junk(seed, disc_offset + block, expected.data(), block_end - block);
    size_t data_from = block;
    size_t i = block;
    // Mismatching bytes are skipped one at a time. At a match, the whole matching run is measured,
    // and only runs of at least kMinJunkRun bytes become junk records, so a 100-byte match stays
    // in the surrounding data.
    while (i < block_end) {
      if (chunk[i] != expected[i - block]) {
        ++i;
        continue;
      }
      size_t run_end = i;
      while (run_end < block_end && chunk[run_end] == expected[run_end - block]) ++run_end;
      if (run_end - i >= kMinJunkRun) {
        add_data(data_from, i);
        Record junk{true, i, run_end, {}};
        std::memcpy(junk.seed, seed, sizeof seed);
        records.push_back(junk);
        ++junk_runs;
        data_from = run_end;
      }
      i = run_end;
    }
    add_data(data_from, block_end);
  }
  // Without junk the caller stores the plain chunk, and a packed size of 0 records that.
  if (junk_runs == 0) return {};

  Bytes packed;
  bool has_data = false;
  for (const Record& r : records) {
    uint8_t head[4];
    // Each record opens with a big-endian 32-bit length whose top bit marks junk; junk records
    // then carry the 68-byte seed and data records the bytes.
    gc::store_be32(head, static_cast<uint32_t>(r.end - r.begin) | (r.junk ? 0x80000000u : 0));
    packed.insert(packed.end(), head, head + 4);
    if (r.junk) {
      packed.insert(packed.end(), r.seed, r.seed + 68);
      ++stats.junk_records;
    } else {
      packed.insert(packed.end(), chunk.begin() + r.begin, chunk.begin() + r.end);
      ++stats.data_records;
      has_data = true;
    }
  }
  ++stats.packed_groups;
  if (has_data) ++stats.mixed_groups;
  return packed;
}

struct Region {
  uint64_t offset, size;
};

// Explicit regions are used as given; without zero_gaps there is one region from 0x80 to the end.
// With zero_gaps every block is read, and runs of blocks that are not all zero become regions. ok
// turns false on a failed read.
std::vector<Region> plan_regions(const ReadFn& read, uint64_t disc_size, const WiaOptions& options, bool& ok) {
  std::vector<Region> regions;
  ok = true;
  if (!options.regions.empty()) {
    for (const auto& [offset, size] : options.regions) regions.push_back({offset, size});
    return regions;
  }
  if (!options.zero_gaps) return {{0x80, disc_size - 0x80}};
  Bytes block(kBlock);
  uint64_t run_start = 0;
  bool in_run = false;
  for (uint64_t at = 0; at < disc_size; at += kBlock) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kBlock, disc_size - at));
    if (!read(at, block.data(), n)) {
      ok = false;
      return {};
    }
    // Block 0 never counts as zero, so with zero_gaps the first region starts at 0 and is then
    // moved to 0x80, because the first 0x80 bytes live in the header.
    const bool zero = at != 0 && std::all_of(block.begin(), block.begin() + n, [](uint8_t b) { return b == 0; });
    if (!zero && !in_run) run_start = at;
    // A region closes at the first zero block after a run; e.g. data, data, zero at blocks 0-2
    // gives a region of 0x10000 bytes at 0.
    if (zero && in_run) regions.push_back({run_start, at - run_start});
    in_run = !zero;
  }
  if (in_run) regions.push_back({run_start, disc_size - run_start});
  if (!regions.empty() && regions[0].offset == 0) regions[0] = {0x80, regions[0].size - 0x80};
  return regions;
}

// Stores the message and returns false, so callers fail in one statement.
bool fail(std::string& error, const char* message) {
  error = message;
  return false;
}

bool write_image(const ReadFn& read, uint64_t disc_size, Sink& sink, const WiaOptions& options, std::string& error,
                 WiaStats& stats) {
  if (disc_size < 0x8000) return fail(error, "disc too small");
  const bool rvz = options.rvz;
  const uint32_t chunk_size = options.chunk_size;
  const Compressor compressor(options.method, options.level, chunk_size);
  bool ok = true;
  const std::vector<Region> regions = plan_regions(read, disc_size, options, ok);
  if (!ok) return fail(error, "cannot read the plain image");

  // The disc's first 0x80 bytes go into the second header rather than into any region.
  Bytes head(128);
  if (!read(0, head.data(), head.size())) return fail(error, "cannot read the plain image");
  // Placeholder for both headers, whose table offsets are known only at the end.
  Bytes placeholder(kHeader1Size + kHeader2Size, 0);
  if (!sink.write(placeholder.data(), placeholder.size())) return fail(error, "cannot write");

  // Group data, region by region, chunk by chunk from each aligned start.
  Bytes raw_table, group_table, chunk;
  uint32_t group_count = 0;
  for (const Region& region : regions) {
    // Regions are stored from their block's start, so the chunk count covers the extra leading
    // bytes. For example, region 0x80 of size 0x7FF80 with 0x20000-byte chunks starts at 0 and
    // spans 0x80000 bytes, giving 4 chunks.
    const uint64_t start = region.offset / kBlock * kBlock;
    const uint64_t size = region.size + (region.offset - start);
    const uint32_t chunks = static_cast<uint32_t>((size + chunk_size - 1) / chunk_size);
    // Region entry: offset, size, first group index and group count, big-endian, 24 bytes.
    uint8_t entry[24];
    gc::store_be64(entry, region.offset);
    gc::store_be64(entry + 8, region.size);
    gc::store_be32(entry + 16, group_count);
    gc::store_be32(entry + 20, chunks);
    raw_table.insert(raw_table.end(), entry, entry + 24);

    // Group indices continue across regions, so the nth chunk overall is group n.
    for (uint32_t c = 0; c < chunks; ++c, ++group_count) {
      const uint64_t at = start + uint64_t{c} * chunk_size;
      // A region's last chunk is cut at the region's end.
      chunk.resize(static_cast<size_t>(std::min<uint64_t>(chunk_size, start + size - at)));
      if (!read(at, chunk.data(), chunk.size())) {
        return fail(error, "cannot read the plain image");
      }
      // A zero group keeps this all-zero entry, offset and size 0.
      uint8_t group[12] = {};
      ++stats.groups;
      const bool zero = std::all_of(chunk.begin(), chunk.end(), [](uint8_t b) { return b == 0; });
      if (zero && options.zero_groups) {
        ++stats.zero_groups;
      } else {
        // RVZ with junk seeds tries packing first; when no junk is found packed_size stays 0 and
        // the chunk itself is compressed.
        Bytes payload = rvz && options.junk_seeds ? pack_chunk(chunk, at, options.junk_seeds, stats) : Bytes();
        const uint32_t packed_size = static_cast<uint32_t>(payload.size());
        if (packed_size == 0) payload = chunk;
        Bytes stored = compressor.compress(payload);
        bool compressed = options.method != 0;
        // RVZ keeps a group uncompressed when compression does not pay.
        if (rvz && compressed && stored.size() >= payload.size()) {
          stored = std::move(payload);
          compressed = false;
        }
        if (rvz && !compressed) ++stats.uncompressed_groups;
        if (!sink.pad_to_4()) return fail(error, "cannot write");
        // Offsets are stored divided by 4, which the padding above makes exact.
        gc::store_be32(group, static_cast<uint32_t>(sink.position / 4));
        // For RVZ the size's top bit marks compression; WIA entries have 8 bytes, RVZ ones add the
        // packed size for 12.
        gc::store_be32(group + 4, static_cast<uint32_t>(stored.size()) | (rvz && compressed ? 0x80000000u : 0));
        gc::store_be32(group + 8, packed_size);
        if (!sink.write(stored.data(), stored.size())) return fail(error, "cannot write");
      }
      group_table.insert(group_table.end(), group, group + (rvz ? 12 : 8));
    }
  }
  stats.regions = regions.size();

  // The two tables, stored with the image's method, then the headers.
  const Bytes raw_stored = compressor.compress(raw_table);
  const Bytes group_stored = compressor.compress(group_table);
  if (!sink.pad_to_4()) return fail(error, "cannot write");
  const uint64_t raw_at = sink.position;
  if (!sink.write(raw_stored.data(), raw_stored.size()) || !sink.pad_to_4()) return fail(error, "cannot write");
  const uint64_t group_at = sink.position;
  if (!sink.write(group_stored.data(), group_stored.size())) return fail(error, "cannot write");

  // The first header takes the disc size and the final file size. The second takes the method,
  // level, chunk size, disc head, table counts, offsets and sizes, and the compressor properties.
  uint8_t header[kHeader1Size + kHeader2Size] = {};
  std::memcpy(header, rvz ? "RVZ\x01" : "WIA\x01", 4);
  gc::store_be32(header + 0x04, 0x01000000u);
  gc::store_be32(header + 0x08, rvz ? 0x00030000u : 0x00090000u);
  gc::store_be32(header + 0x0C, kHeader2Size);
  gc::store_be64(header + 0x24, disc_size);
  // Nothing follows the group table, so position is the file size here.
  gc::store_be64(header + 0x2C, sink.position);
  uint8_t* h = header + kHeader1Size;
  gc::store_be32(h + 0x00, 1);
  gc::store_be32(h + 0x04, options.method);
  gc::store_be32(h + 0x08, static_cast<uint32_t>(options.level));
  gc::store_be32(h + 0x0C, chunk_size);
  std::memcpy(h + 0x10, head.data(), 128);
  gc::store_be32(h + 0xB4, static_cast<uint32_t>(regions.size()));
  gc::store_be64(h + 0xB8, raw_at);
  gc::store_be32(h + 0xC0, static_cast<uint32_t>(raw_stored.size()));
  gc::store_be32(h + 0xC4, group_count);
  gc::store_be64(h + 0xC8, group_at);
  gc::store_be32(h + 0xD0, static_cast<uint32_t>(group_stored.size()));
  h[0xD4] = static_cast<uint8_t>(compressor.compressor_data_length);
  std::memcpy(h + 0xD5, compressor.compressor_data, compressor.compressor_data_length);
  if (!sink.patch(0, header, sizeof header)) return fail(error, "cannot write");
  return true;
}

}  // namespace

// Every block gets a seed, so the writer compares every block against junk.
JunkSeedFn fixture_junk_seeds(const std::string& disc_id, uint8_t disc_number) {
  return [disc_id, disc_number](uint64_t block_offset, uint8_t* seed) {
    make_fixture_seed(disc_id, disc_number, block_offset / kBlock, seed);
    return true;
  };
}

// Fills any range block by block so each piece uses its own block's seed, e.g. offset 0x7FF0
// length 0x20 gives 0x10 bytes from block 0 then 0x10 from block 1.
std::function<void(uint64_t, uint8_t*, size_t)> fixture_junk_filler(const std::string& disc_id,
                                                                    uint8_t disc_number) {
  return [disc_id, disc_number](uint64_t offset, uint8_t* data, size_t length) {
    uint8_t seed[68];
    while (length > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(length, kBlock - offset % kBlock));
      make_fixture_seed(disc_id, disc_number, offset / kBlock, seed);
      gc::generate_junk(seed, offset, data, n);
      offset += n;
      data += n;
      length -= n;
    }
  };
}

// Stats go to a local object when none is passed, and a failed close still reports failure after a
// successful write.
bool write_wia(const ReadFn& read, uint64_t disc_size, const std::string& out_path, const WiaOptions& options,
               std::string& error, WiaStats* stats) {
  std::FILE* file = platform::open_file(out_path, "wb");
  if (!file) return fail(error, "cannot create the output file");
  FileSink sink(file);
  WiaStats local;
  bool ok = write_image(read, disc_size, sink, options, error, stats ? *stats : local);
  if (std::fclose(file) != 0 && ok) ok = fail(error, "cannot write");
  return ok;
}

// The plain file's size comes from seeking to its end, and each read seeks to its offset first.
bool write_wia_file(const std::string& plain_path, const std::string& out_path, const WiaOptions& options,
                    std::string& error, WiaStats* stats) {
  std::FILE* plain = platform::open_file(plain_path, "rb");
  uint64_t size = 0;
  if (!plain || !platform::seek_end(plain) || !platform::tell(plain, size)) {
    if (plain) std::fclose(plain);
    return fail(error, "cannot open the plain image");
  }
  const ReadFn read = [plain](uint64_t offset, uint8_t* out, size_t length) {
    return platform::seek(plain, offset) && std::fread(out, 1, length, plain) == length;
  };
  const bool ok = write_wia(read, size, out_path, options, error, stats);
  std::fclose(plain);
  return ok;
}

std::vector<uint8_t> build_wia_bytes(const std::vector<uint8_t>& disc, const WiaOptions& options, WiaStats* stats) {
  const ReadFn read = [&disc](uint64_t offset, uint8_t* out, size_t length) {
    // Reads outside the vector fail, and the comparison is written so offset + length cannot
    // overflow.
    if (offset > disc.size() || length > disc.size() - offset) return false;
    std::memcpy(out, disc.data() + offset, length);
    return true;
  };
  MemorySink sink;
  WiaStats local;
  std::string error;
  if (!write_image(read, disc.size(), sink, options, error, stats ? *stats : local)) {
    std::fprintf(stderr, "build_wia_bytes: %s\n", error.c_str());
    std::abort();
  }
  return std::move(sink.bytes);
}

}  // namespace tl::test
