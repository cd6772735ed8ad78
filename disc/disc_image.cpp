// Opening a GameCube disc (container, boot header and the flattened FST) and
// reading its parts: the boot program, main.dol and the digest of the image.
#include "disc/disc_image.h"

#include <algorithm>

#include "disc/bytes.h"
#include "disc/dol.h"
#include "disc/sha1.h"

namespace gc {
namespace {

constexpr uint32_t kDiscMagic = 0xC2339F3Du;
constexpr uint64_t kBootHeaderSize = 0x440;
constexpr size_t kTitleOffset = 0x20;
constexpr size_t kTitleLength = 992;
// Longer paths exist on no real disc and no file system could take them.
constexpr size_t kMaxPathLength = 4096;
// The memory the flattened file list may take: entries plus path text. A real
// disc needs a few MiB at most; a hostile table (many entries below one long
// folder name, each holding the full path) is corrupt long before this.
constexpr uint64_t kMaxFileListBytes = 16u << 20;
// Large reads grow their buffer piece by piece, so a header that claims more
// than the image can deliver never allocates the whole claim up front.
constexpr uint64_t kReadPiece = 16u << 20;
constexpr uint64_t kApploaderOffset = 0x2440;
constexpr uint64_t kApploaderHeaderSize = 32;
constexpr uint64_t kHashPiece = 4 * 1024 * 1024;  // progress and cancel granularity
// Each piece is read in smaller parts into one reused buffer that stays in
// the processor's cache between the read and the digest: about a third less
// CPU time than digesting 4 MiB that the read has already pushed out of cache.
constexpr uint64_t kHashRead = 256 * 1024;

std::string trim_trailing_spaces(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool load_header(DiscImage& disc, std::string& error) {
  uint8_t boot[kBootHeaderSize];
  if (disc.image_size < kBootHeaderSize || !disc.read(0, boot, sizeof boot)) {
    error = "Image is truncated (no boot header).";
    return false;
  }
  DiscHeader& h = disc.header;
  h.id.assign(reinterpret_cast<const char*>(boot), 6);
  h.disc_number = boot[6];
  h.revision = boot[7];
  h.magic = load_be32(boot + 0x1C);
  const char* title = reinterpret_cast<const char*>(boot + kTitleOffset);
  h.title = trim_trailing_spaces(std::string(title, std::find(title, title + kTitleLength, '\0')));
  h.dol_offset = load_be32(boot + 0x420);
  h.fst_offset = load_be32(boot + 0x424);
  h.fst_size = load_be32(boot + 0x428);
  return true;
}

bool load_fst(DiscImage& disc, std::string& error) {
  const DiscHeader& h = disc.header;
  if (h.fst_size == 0 || uint64_t{h.fst_offset} + h.fst_size > disc.image_size) {
    error = "File system table is out of range (bad or truncated dump).";
    return false;
  }
  if (h.fst_size > kRamSize) {
    error = "File system table is corrupt.";
    return false;
  }
  const std::vector<uint8_t> fst = disc.read_bytes(h.fst_offset, h.fst_size);  // empty on failure
  if (fst.size() < 12) {
    error = "Could not read file system table.";
    return false;
  }
  const uint32_t count = load_be32(&fst[8]);
  if (uint64_t{count} * 12 > fst.size()) {
    error = "File system table is corrupt.";
    return false;
  }
  disc.files.clear();
  if (count < 2) return true;

  const uint8_t* names = fst.data() + size_t{count} * 12;
  const size_t names_length = fst.size() - size_t{count} * 12;
  struct OpenDir {
    uint32_t end;
    std::string prefix;
  };
  std::vector<OpenDir> stack;
  stack.push_back({count, std::string()});
  // Never more than the budget up front, so a claimed count costs nothing.
  disc.files.reserve(std::min<size_t>(count - 1, kMaxFileListBytes / sizeof(FileEntry)));
  uint64_t list_bytes = 0;

  for (uint32_t i = 1; i < count; ++i) {
    while (stack.size() > 1 && i >= stack.back().end) stack.pop_back();
    const uint8_t* entry = &fst[size_t{i} * 12];
    const uint32_t name_offset = load_be32(entry) & 0xFFFFFFu;
    if (name_offset >= names_length) {
      error = "File name offset out of range.";
      return false;
    }
    const char* name = reinterpret_cast<const char*>(names + name_offset);
    const char* name_end = std::find(name, reinterpret_cast<const char*>(names + names_length), '\0');
    std::string path = trim_trailing_spaces(std::string(name, name_end));
    const std::string& prefix = stack.back().prefix;
    if (!prefix.empty()) path = prefix + "/" + path;
    list_bytes += sizeof(FileEntry) + path.size();
    if (path.size() > kMaxPathLength || list_bytes > kMaxFileListBytes) {
      error = "File system table is corrupt.";
      return false;
    }

    FileEntry file;
    file.is_dir = entry[0] == 1;
    if (file.is_dir) {
      stack.push_back({load_be32(entry + 8), path});
    } else {
      file.offset = load_be32(entry + 4);
      file.size = load_be32(entry + 8);
      if (uint64_t{file.offset} + file.size > disc.image_size) {
        error = "File '" + path + "' lies beyond the end of the image (truncated dump?).";
        return false;
      }
    }
    file.path = std::move(path);
    disc.files.push_back(std::move(file));
  }
  return true;
}

}  // namespace

bool DiscImage::read(uint64_t offset, void* buffer, uint64_t length) {
  if (!reader || offset > image_size || length > image_size - offset) return false;
  return reader->read(offset, buffer, length);
}

std::vector<uint8_t> DiscImage::read_bytes(uint64_t offset, uint64_t length) {
  std::vector<uint8_t> bytes;
  if (offset > image_size || length > image_size - offset) return bytes;
  // The system parts of a disc are at most kRamSize and get their buffer in
  // one allocation.
  if (length <= kRamSize) bytes.reserve(static_cast<size_t>(length));
  uint64_t done = 0;
  while (done < length) {
    const uint64_t piece = std::min(length - done, kReadPiece);
    bytes.resize(static_cast<size_t>(done + piece));
    if (!read(offset + done, bytes.data() + done, piece)) return {};
    done += piece;
  }
  return bytes;
}

const FileEntry* DiscImage::find_file(const std::string& path) const {
  for (const FileEntry& file : files) {
    if (!file.is_dir && file.path == path) return &file;
  }
  return nullptr;
}

std::vector<uint8_t> DiscImage::read_dol_bytes() {
  const uint64_t offset = header.dol_offset;
  uint8_t dol_header[kDolHeaderSize];
  if (image_size < offset + kDolHeaderSize || !read(offset, dol_header, sizeof dol_header)) return {};
  const uint32_t size = dol_total_size(dol_header);
  if (size > kRamSize) return {};
  return read_bytes(offset, size);  // empty when the image does not hold it
}

std::vector<uint8_t> DiscImage::read_apploader_bytes() {
  uint8_t header_bytes[kApploaderHeaderSize];
  if (image_size < kApploaderOffset + kApploaderHeaderSize ||
      !read(kApploaderOffset, header_bytes, sizeof header_bytes))
    return {};
  // Summed in 64 bits: sizes that would wrap cannot describe a real apploader.
  const uint64_t length = kApploaderHeaderSize + uint64_t{load_be32(header_bytes + 0x14)} + load_be32(header_bytes + 0x18);
  if (length > kRamSize) return {};
  return read_bytes(kApploaderOffset, length);
}

std::string DiscImage::hash_image(const ProgressFn& progress) {
  Sha1 sha;
  std::vector<uint8_t> buffer(kHashRead);
  uint64_t done = 0;
  while (done < image_size) {
    const uint64_t piece_end = done + std::min(kHashPiece, image_size - done);
    while (done < piece_end) {
      const uint64_t part = std::min(kHashRead, piece_end - done);
      if (!reader->read(done, buffer.data(), part)) return {};
      sha.update(buffer.data(), static_cast<size_t>(part));
      done += part;
    }
    if (progress && !progress(done, image_size)) return {};
  }
  return to_hex(sha.finish());
}

std::unique_ptr<DiscImage> open_disc(const std::string& path, std::string& error) {
  auto disc = std::make_unique<DiscImage>();
  disc->reader = open_blob(path, error);
  if (!disc->reader) return nullptr;

  BlobReader& reader = *disc->reader;
  if (reader.format() != BlobFormat::Iso) {
    uint8_t head[32];
    if (!reader.read(0, head, sizeof head)) {
      error = "Could not read the disc header: " + reader.error;
      return nullptr;
    }
    if (load_be32(head + 0x1C) != kDiscMagic) {
      error = "Not a GameCube disc image (missing disc magic).";
      return nullptr;
    }
  }
  disc->image_size = reader.size();

  std::string message;
  if (!load_header(*disc, message) || !load_fst(*disc, message)) {
    error = message;
    return nullptr;
  }
  return disc;
}

}  // namespace gc
