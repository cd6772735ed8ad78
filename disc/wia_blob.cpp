// WIA and RVZ images: the disc is stored as raw data regions cut into chunks
// ("groups"), each compressed on its own; RVZ may also pack a chunk into data
// and junk records. Only GameCube images (no partitions) are read.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "disc/blob_readers.h"
#include "disc/bytes.h"
#include "disc/rvz_pack.h"
#include "disc/wia_decode.h"

namespace gc {
namespace {

// The fixed first header; its word at 0x0C gives the size of the second header, which is bounded
// by the next two constants before it is allocated.
constexpr uint64_t kHeader1Size = 72;
constexpr uint32_t kHeader2MinSize = 0xDC;
constexpr uint32_t kHeader2MaxSize = 0x10000;
// The first 128 disc bytes are kept in the second header and are always served from memory, ahead
// of any region that covers them.
constexpr size_t kDiscHeadSize = 128;
constexpr uint64_t kRegionAlignment = 0x8000;
// A chunk size must be a multiple of 0x8000 between 0x8000 and 0x10000000.
constexpr uint32_t kMinChunkSize = 0x8000;
constexpr uint32_t kMaxChunkSize = 0x10000000;
constexpr uint64_t kMinDiscSize = 1088;
constexpr uint64_t kMaxDiscSize = 0x400000000ull;
// These caps bound table allocations: at most 0x1000000 groups of 12 bytes (192 MiB) and 1024
// regions of 24 bytes.
constexpr uint32_t kMaxGroups = 0x1000000;
constexpr uint32_t kMaxRegions = 1024;
constexpr size_t kRegionEntrySize = 24;

// A disc range mapped onto consecutive groups, one group per chunk_size_ bytes counted from
// `start`.
struct Region {
  uint64_t start = 0;  // aligned down to kRegionAlignment
  uint64_t size = 0;
  uint32_t first_group = 0;
  uint32_t group_count = 0;
};

// One decoded group-table entry; a stored_size of 0 means the chunk reads as zeros.
struct Group {
  uint64_t offset = 0;  // in the file
  uint32_t stored_size = 0;
  bool compressed = false;
  uint32_t packed_size = 0;  // 0 = not packed
};

// A decoded-chunk cache entry; `stamp` is use_counter_ at its last use, and the slot with the
// smallest stamp is reused first.
struct ChunkSlot {
  int64_t group = -1;  // -1 = empty
  uint64_t disc_offset = 0;
  size_t length = 0;
  std::vector<uint8_t> data;  // grows to the largest chunk, then reused
  uint64_t stamp = 0;
};

class WiaBlob final : public BlobReader {
 public:
  explicit WiaBlob(bool rvz) : is_rvz_(rvz) {}

  bool open(const std::string& path, std::string& message);

  BlobFormat format() const override { return is_rvz_ ? BlobFormat::Rvz : BlobFormat::Wia; }
  uint64_t size() const override { return disc_size_; }
  bool read(uint64_t offset, void* buffer, uint64_t length) override;
  std::string describe() const override;

 private:
  bool load_table(const uint8_t* entry, size_t wanted, std::vector<uint8_t>& table, std::string& message);
  // RVZ entries carry a third word, the packed size; WIA entries have only the offset and size
  // words.
  size_t group_entry_size() const { return is_rvz_ ? 12 : 8; }
  Group group(uint32_t index) const;
  const Region* find_region(uint64_t offset) const;
  const ChunkSlot* get_chunk(uint32_t group_index, uint64_t disc_offset, size_t length);
  bool fill_chunk(ChunkSlot& slot, uint32_t group_index, uint64_t disc_offset, size_t length);
  bool fail_chunk(uint32_t group_index, const std::string& message);
  static void grow(std::vector<uint8_t>& buffer, size_t size) {
    if (buffer.size() < size) buffer.resize(size);
  }

  FileHandle file_;
  bool is_rvz_;
  uint64_t disc_size_ = 0;
  uint32_t method_ = 0;
  int32_t level_ = 0;
  uint32_t chunk_size_ = 0;
  std::array<uint8_t, kDiscHeadSize> disc_head_ = {};
  std::array<uint8_t, 7> compressor_data_ = {};
  size_t compressor_data_length_ = 0;
  std::vector<Region> regions_;
  std::vector<uint8_t> group_table_;  // the decoded table; entries read by group()
  uint32_t group_count_ = 0;
  // Three slots, so a read that spans a chunk boundary can alternate between neighbouring chunks
  // without decoding them again.
  std::array<ChunkSlot, 3> slots_;
  uint64_t use_counter_ = 0;
  std::vector<uint8_t> packed_buffer_;
  std::vector<uint8_t> unpack_buffer_;
};

// Reads the first header, then the second header of its declared size; checks disc type, method,
// chunk size and counts; decodes both tables with the image's own method; finally builds and
// checks the regions. A false result leaves `message` set, and the object must not be used.
bool WiaBlob::open(const std::string& path, std::string& message) {
  if (!open_file(path, file_, &message)) {
    return false;
  }
  uint8_t header1[kHeader1Size];
  if (!file_.read_at(0, header1, sizeof header1)) {
    message = "WIA/RVZ header is truncated.";
    return false;
  }
  const uint32_t header2_size = load_be32(header1 + 0x0C);
  if (header2_size < kHeader2MinSize || header2_size > kHeader2MaxSize) {
    message = "WIA/RVZ disc header is invalid.";
    return false;
  }
  std::vector<uint8_t> header2(header2_size);
  if (!file_.read_at(kHeader1Size, header2.data(), header2_size)) {
    message = "WIA/RVZ disc header is truncated.";
    return false;
  }
  const uint8_t* h = header2.data();

  const uint32_t disc_type = load_be32(h + 0x00);
  if (disc_type == 2 || load_be32(h + 0x90) != 0) {
    message = "This is a Wii disc image, not a GameCube one.";
    return false;
  }
  if (disc_type != 1) {
    message = "Unknown disc type in WIA/RVZ header.";
    return false;
  }
  method_ = load_be32(h + 0x04);
  // RVZ does not allow purge, and the highest method allowed is zstd for RVZ and LZMA2 for WIA.
  if ((is_rvz_ && method_ == kWiaPurge) || method_ > (is_rvz_ ? kWiaZstd : kWiaLzma2)) {
    message = "Unsupported WIA/RVZ compression method.";
    return false;
  }
  level_ = static_cast<int32_t>(load_be32(h + 0x08));
  chunk_size_ = load_be32(h + 0x0C);
  if (chunk_size_ > kMaxChunkSize || chunk_size_ < kMinChunkSize || chunk_size_ % kMinChunkSize != 0) {
    message = "WIA/RVZ chunk size is invalid.";
    return false;
  }
  disc_size_ = load_be64(header1 + 0x24);
  const uint32_t region_count = load_be32(h + 0xB4);
  group_count_ = load_be32(h + 0xC4);
  if (disc_size_ < kMinDiscSize || disc_size_ > kMaxDiscSize || group_count_ > kMaxGroups ||
      region_count > kMaxRegions) {
    message = "WIA/RVZ header is invalid.";
    return false;
  }
  std::memcpy(disc_head_.data(), h + 0x10, kDiscHeadSize);
  // The stored length is clamped to the 7-byte array while all 7 bytes are copied; only the first
  // compressor_data_length_ reach the decoder.
  compressor_data_length_ = std::min<size_t>(h[0xD4], compressor_data_.size());
  std::memcpy(compressor_data_.data(), h + 0xD5, compressor_data_.size());

  std::vector<uint8_t> region_table;
  std::string table_message;
  if (!load_table(h + 0xB8, kRegionEntrySize * region_count, region_table, table_message)) {
    message = "WIA/RVZ raw data table: " + table_message;
    return false;
  }
  if (!load_table(h + 0xC8, group_entry_size() * group_count_, group_table_, table_message)) {
    message = "WIA/RVZ group table: " + table_message;
    return false;
  }

  regions_.reserve(region_count);
  for (uint32_t i = 0; i < region_count; ++i) {
    const uint8_t* e = region_table.data() + kRegionEntrySize * i;
    const uint64_t data_offset = load_be64(e);
    const uint64_t data_size = load_be64(e + 8);
    Region region;
    // Example: data_offset 0x8100 gives start 0x8000 and skew 0x100, so size grows by 0x100 and
    // chunks are counted from the aligned start.
    region.start = data_offset / kRegionAlignment * kRegionAlignment;
    region.first_group = load_be32(e + 16);
    region.group_count = load_be32(e + 20);
    const uint64_t skew = data_offset - region.start;
    region.size = data_size + skew;
    // Rounds up: size 0x18000 with 0x10000 chunks needs 2 groups.
    const uint64_t chunks_needed = region.size / chunk_size_ + (region.size % chunk_size_ != 0);
    // `region.size < data_size` catches wraparound when the skew is added; the group range is
    // summed in 64 bits, so it cannot overflow. This check is what keeps group() in bounds later.
    if (region.size < data_size || uint64_t{region.first_group} + region.group_count > group_count_ ||
        region.group_count < chunks_needed) {
      message = "WIA/RVZ raw data table is corrupt.";
      return false;
    }
    regions_.push_back(region);
  }
  return true;
}

// Reads a table described by a header entry (file offset 8, stored size 4) and
// decodes it to exactly `wanted` bytes.
bool WiaBlob::load_table(const uint8_t* entry, size_t wanted, std::vector<uint8_t>& table, std::string& message) {
  const uint64_t offset = load_be64(entry);
  const uint32_t stored_size = load_be32(entry + 8);
  // The second test subtracts only after the first has ensured offset ≤ file size, so it cannot
  // underflow.
  if (offset > file_.size || stored_size > file_.size - offset) {
    message = "table is truncated";
    return false;
  }
  // Plain tables are checked before anything the size of the table is allocated.
  if (method_ == kWiaNone && stored_size < wanted) {
    message = "stored data too short";
    return false;
  }
  std::vector<uint8_t> stored(stored_size);
  if (!file_.read_at(offset, stored.data(), stored_size)) {
    message = "table is truncated";
    return false;
  }
  // Sized first, so the decoder has to fill exactly `wanted` bytes; the region loop and group()
  // then index within it.
  table.assign(wanted, 0);
  return wia_decompress(method_, compressor_data_.data(), compressor_data_length_, stored.data(), stored.size(),
                        table.data(), wanted, message);
}

// The offset word counts 4-byte units: 0x100 gives file offset 0x400. In RVZ the top bit of the
// size word marks compression; in WIA a group is compressed whenever the method is not none. The
// index is not checked here.
Group WiaBlob::group(uint32_t index) const {
  const uint8_t* e = group_table_.data() + group_entry_size() * index;
  Group g;
  g.offset = uint64_t{load_be32(e)} * 4;
  const uint32_t size_word = load_be32(e + 4);
  if (is_rvz_) {
    g.compressed = (size_word & 0x80000000u) != 0;
    g.stored_size = size_word & 0x7FFFFFFFu;
    g.packed_size = load_be32(e + 8);
  } else {
    g.compressed = method_ != kWiaNone;
    g.stored_size = size_word;
  }
  return g;
}

// A linear scan that returns the first region containing the offset.
const Region* WiaBlob::find_region(uint64_t offset) const {
  for (const Region& region : regions_)
    if (region.start <= offset && offset - region.start < region.size) return &region;
  return nullptr;
}

bool WiaBlob::read(uint64_t offset, void* buffer, uint64_t length) {
  // Written so the subtraction cannot underflow; a zero-length read at the exact end succeeds.
  if (offset > disc_size_ || length > disc_size_ - offset) {
    error = "read past end of image";
    return false;
  }
  uint8_t* out = static_cast<uint8_t*>(buffer);
  // Each pass serves one piece (header bytes, the rest of one chunk, or a gap) and advances by its
  // length.
  while (length > 0) {
    uint64_t n;
    if (offset < kDiscHeadSize) {
      n = std::min<uint64_t>(length, kDiscHeadSize - offset);
      std::memcpy(out, disc_head_.data() + offset, n);
    } else if (const Region* region = find_region(offset)) {
      const uint64_t within = offset - region->start;
      // Example: region start 0x8000, chunk size 0x8000, offset 0x19000 gives within 0x11000,
      // chunk 2, chunk_begin 0x10000 and in_chunk 0x1000.
      const uint64_t chunk = within / chunk_size_;
      const uint64_t chunk_begin = chunk * chunk_size_;
      // The last chunk of a region may be shorter than chunk_size_.
      const size_t chunk_length = static_cast<size_t>(std::min<uint64_t>(region->size - chunk_begin, chunk_size_));
      const ChunkSlot* slot =
          get_chunk(region->first_group + static_cast<uint32_t>(chunk), region->start + chunk_begin, chunk_length);
      if (!slot) return false;
      const uint64_t in_chunk = within - chunk_begin;
      n = std::min<uint64_t>(length, chunk_length - in_chunk);
      std::memcpy(out, slot->data.data() + in_chunk, n);
    } else {
      // A gap between regions reads as zeros up to the next region.
      uint64_t next = disc_size_;
      for (const Region& r : regions_)
        if (r.start > offset) next = std::min(next, r.start);
      n = std::min(length, next - offset);
      std::memset(out, 0, n);
    }
    out += n;
    offset += n;
    length -= n;
  }
  return true;
}

// The slot also remembers where the chunk sits, so that a group named by two
// regions can never be served with the wrong length or junk position.
const ChunkSlot* WiaBlob::get_chunk(uint32_t group_index, uint64_t disc_offset, size_t length) {
  // A hit must match group, position and length; the stamp update marks it as most recently used.
  for (ChunkSlot& slot : slots_) {
    if (slot.group == group_index && slot.disc_offset == disc_offset && slot.length == length) {
      slot.stamp = ++use_counter_;
      return &slot;
    }
  }
  // Slots that were never filled keep stamp 0, so they are taken before any used slot is evicted.
  ChunkSlot* victim = &slots_[0];
  for (ChunkSlot& slot : slots_)
    if (slot.stamp < victim->stamp) victim = &slot;
  // Cleared before filling, so a failed fill can never match a later lookup with stale or partial
  // bytes.
  victim->group = -1;
  if (!fill_chunk(*victim, group_index, disc_offset, length)) return nullptr;
  victim->group = group_index;
  victim->disc_offset = disc_offset;
  victim->length = length;
  victim->stamp = ++use_counter_;
  return victim;
}

bool WiaBlob::fill_chunk(ChunkSlot& slot, uint32_t group_index, uint64_t disc_offset, size_t length) {
  // Buffers only grow, so after the largest chunk no further allocation happens.
  grow(slot.data, length);
  uint8_t* chunk = slot.data.data();
  const Group g = group(group_index);
  // An empty group needs no file access at all.
  if (g.stored_size == 0) {
    std::memset(chunk, 0, length);
    return true;
  }
  // Checked in this order so the subtraction cannot underflow.
  if (g.offset > file_.size || g.stored_size > file_.size - g.offset) {
    error = "read error (file truncated?)";
    return false;
  }
  const bool packed = g.packed_size != 0;
  // `n` is the size of the input to unpack when packed, otherwise the size of the chunk itself.
  const size_t n = packed ? g.packed_size : length;

  // Stored as is: read straight into the chunk.
  if (!g.compressed && !packed) {
    if (g.stored_size < n) return fail_chunk(group_index, "stored data too short");
    if (!file_.read_at(g.offset, chunk, n)) {
      error = "read error (file truncated?)";
      return false;
    }
    return true;
  }

  // A packed stream never needs more than the chunk plus a record header per
  // few bytes; refusing absurd sizes keeps a hostile entry from claiming GiBs.
  if (packed && n > 2 * uint64_t{length} + 0x10000) return fail_chunk(group_index, "packed size is invalid");
  // stored_size already fits inside the file, so this buffer is bounded by the file size.
  grow(packed_buffer_, g.stored_size);
  if (!file_.read_at(g.offset, packed_buffer_.data(), g.stored_size)) {
    error = "read error (file truncated?)";
    return false;
  }
  std::string message;
  // A packed stream that was stored uncompressed is unpacked straight from
  // the bytes read; a compressed one from where it was decompressed to.
  const uint8_t* packed_stream = packed_buffer_.data();
  // A compressed unpacked group decodes straight into the chunk; a compressed packed one decodes
  // to unpack_buffer_ and is unpacked from there.
  if (g.compressed) {
    uint8_t* target = chunk;
    if (packed) {
      grow(unpack_buffer_, n);
      target = unpack_buffer_.data();
    }
    if (!wia_decompress(method_, compressor_data_.data(), compressor_data_length_, packed_buffer_.data(),
                        g.stored_size, target, n, message))
      return fail_chunk(group_index, message);
    if (!packed) return true;
    packed_stream = target;
  } else if (g.stored_size < n) {
    return fail_chunk(group_index, "stored data too short");
  }
  // The chunk's disc offset is passed so that junk records are generated for the right disc
  // position.
  if (!rvz_unpack(packed_stream, n, disc_offset, chunk, length, message)) return fail_chunk(group_index, message);
  return true;
}

bool WiaBlob::fail_chunk(uint32_t group_index, const std::string& message) {
  // Gives messages such as "RVZ chunk 12: stored data too short".
  error = std::string(is_rvz_ ? "RVZ" : "WIA") + " chunk " + std::to_string(group_index) + ": " + message;
  return false;
}

std::string WiaBlob::describe() const {
  std::string text = is_rvz_ ? "RVZ, " : "WIA, ";
  text += wia_method_name(method_);
  // Only bzip2 through zstd show a level, giving for example "WIA, LZMA2 level 9, " then the
  // size_text of the chunk size and " chunks".
  if (method_ >= kWiaBzip2 && method_ <= kWiaZstd) text += " level " + std::to_string(level_);
  return text + ", " + size_text(chunk_size_) + " chunks";
}

}  // namespace

std::unique_ptr<BlobReader> open_wia_blob(const std::string& path, bool rvz, std::string& error) {
  auto blob = std::make_unique<WiaBlob>(rvz);
  // On failure `error` holds the message from open() and the partly opened reader is destroyed.
  if (!blob->open(path, error)) return nullptr;
  return blob;
}

}  // namespace gc
