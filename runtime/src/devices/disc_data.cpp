// Disc layout from sys/boot.bin and sys/fst.bin; bytes from the files.
#include "runtime/src/devices/disc_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/open_below.h"
#include "platform/platform.h"

namespace ggfq {

namespace {

// On the disc, boot.bin starts at 0, bi2.bin at 0x440 and apploader.img at 0x2440; only the first
// 0x440 bytes of boot.bin are read, and fst.bin is read only if it is at most 64 MiB (64 << 20
// bytes).
constexpr uint64_t kBootSize = 0x440, kBi2Offset = 0x440, kApploaderOffset = 0x2440;
constexpr uint64_t kFileTableLimit = 64u << 20;

// Big-endian: the bytes 12 34 56 78 give 0x12345678. The caller must have four bytes readable at
// p.
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// Game data files are opened below the data folder without following links,
// and only when they are regular files: a FIFO or a device in their place
// would block the game or never end.
std::FILE* open_game_file(const std::string& dir, const std::string& path, std::error_code& error) {
  return platform::open_below(dir, path, "rb", error);
}

// The first `max_size` bytes (at most) of a regular file; `size` is the
// whole file's. Empty with `code` set when it cannot be opened.
std::vector<uint8_t> read_game_file(const std::string& dir, const std::string& path, uint64_t max_size,
                                    uint64_t& size, std::error_code& code) {
  // A file larger than max_size still reports its whole size, so read_game_data can tell "too
  // large" from "short": a 0x500-byte boot.bin with max 0x440 gives 0x440 bytes and size 0x500. A
  // short fread empties the result.
  std::vector<uint8_t> bytes;
  size = 0;
  std::FILE* f = open_game_file(dir, path, code);
  if (!f) return bytes;
  if (platform::seek_end(f) && platform::tell(f, size) && platform::seek(f, 0)) {
    bytes.resize(size_t(std::min(size, max_size)));
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  }
  std::fclose(f);
  return bytes;
}

// Why a game data file cannot be opened, in one line.
std::string open_failure(const std::string& path, const std::error_code& error) {
  // EINVAL is reported as a missing file, like ENOENT.
  if (error == std::errc::too_many_symbolic_link_levels)
    return "the game data's " + path + " is a symbolic link or lies in a linked folder; the game follows no links";
  if (error == std::errc::no_such_file_or_directory || error == std::errc::invalid_argument)
    return "the game data has no " + path;
  return "cannot open the game data's " + path + " (" + error.message() + ")";
}

// Only the size is taken here; the disc layout uses it as the system file's length, whatever the
// boot header says.
bool file_size(const std::string& dir, const std::string& path, uint64_t& size, std::string& error) {
  std::error_code code;
  std::FILE* f = open_game_file(dir, path, code);
  if (!f) {
    error = open_failure(path, code);
    return false;
  }
  bool ok = platform::seek_end(f) && platform::tell(f, size);
  std::fclose(f);
  if (!ok) error = "cannot read the game data's " + path;
  return ok;
}

// A name from the file table that is safe to join below files/.
bool safe_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The set is built with an explicit length of 4 so that the NUL byte is part of it; a plain
  // literal would end before it.
  return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

}  // namespace

// The checks run in order: open failure, then too large, then short read. With max_size 16 and a
// 20-byte file, 16 bytes come back but the call fails. On failure bytes is always left empty.
bool read_game_data(const std::string& data_dir, const std::string& path, uint64_t max_size,
                    std::vector<uint8_t>& bytes, std::string& error) {
  uint64_t size = 0;
  std::error_code code;
  bytes = read_game_file(data_dir, path, max_size, size, code);
  if (code) {
    error = open_failure(path, code);
  } else if (size > max_size) {
    error = "the game data's " + path + " is larger than " + std::to_string(max_size) + " bytes";
  } else if (bytes.size() != size) {
    error = "cannot read the game data's " + path;
  } else {
    return true;
  }
  bytes.clear();
  return false;
}

// Forgets both the loaded layout and any remembered load error, so the next read tries the new
// folder again.
void DiscData::reset(const std::string& data_dir) {
  dir_ = data_dir;
  loaded_ = false;
  load_error_.clear();
  pieces_.clear();
}

bool DiscData::add_system_file(const char* name, uint64_t offset, std::string& error) {
  Piece p;
  p.offset = offset;
  p.path = std::string("sys/") + name;
  if (!file_size(dir_, p.path, p.size, error)) return false;
  pieces_.push_back(p);
  return true;
}

// Each path is built from its folder's, so a table of deep folders or long
// names costs what the list allows and no more: the list's budget and the
// path limit stop it first, and a name is never searched further than a
// path may be long.
bool DiscData::add_file_table(const std::vector<uint8_t>& fst, std::string& error) {
  // The table is 12-byte entries followed by their names; entry 0's word at 8 holds the entry
  // count, so names begin at count * 12. count is at most 32 bits, so count * 12 cannot overflow
  // 64 bits.
  if (fst.size() < 12) {
    error = "sys/fst.bin is too short";
    return false;
  }
  uint64_t count = be32(&fst[8]);
  if (count * 12 > fst.size()) {
    error = "sys/fst.bin is corrupt";
    return false;
  }
  const size_t names = size_t(count) * 12;
  struct Folder {
    uint64_t end;
    std::string prefix;
    bool unsafe;
  };
  // A stack of open folders, starting with the root, which ends at count. A folder entry's word at
  // 8 is the index just past its last child: a folder at entry 3 ending at 6 prefixes entries 4
  // and 5, and it is popped when i reaches 6.
  std::vector<Folder> folders = {{count, "", false}};
  uint64_t list_bytes = 0;
  for (uint64_t i = 1; i < count; i++) {
    while (folders.size() > 1 && i >= folders.back().end) folders.pop_back();
    const uint8_t* e = &fst[size_t(i) * 12];
    // The name offset is the 24 bits in bytes 1-3, counted from the start of the names. It is
    // clamped to the table's end, so an offset past it gives an empty name.
    const size_t name_at = std::min(fst.size(), names + ((size_t(e[1]) << 16) | (size_t(e[2]) << 8) | e[3]));
    // A name with no NUL within kMaxPathLength + 1 bytes keeps that many bytes, so its path always
    // passes the limit and the table is refused below.
    const size_t room = std::min(fst.size() - name_at, kMaxPathLength + 1);  // a longer name is refused
    const uint8_t* start = fst.data() + name_at;
    const void* nul = std::memchr(start, 0, room);
    const size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - start) : room;
    std::string name(reinterpret_cast<const char*>(start), length);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const Folder& parent = folders.back();
    std::string path = parent.prefix.empty() ? name : parent.prefix + "/" + name;
    // Folder entries count toward the budget too, each with its full path.
    list_bytes += sizeof(Piece) + path.size();
    if (path.size() > kMaxPathLength || list_bytes > kMaxListBytes) {
      error = path.size() > kMaxPathLength
                  ? "sys/fst.bin is corrupt (entry " + std::to_string(i) + " has a path longer than " +
                        std::to_string(kMaxPathLength) + " bytes)"
                  : "sys/fst.bin is corrupt (its file list passes " + std::to_string(kMaxListBytes >> 20) + " MiB)";
      return false;
    }
    // Unsafe names are not refused here. The flag passes down to every entry below the folder, and
    // a piece carrying it fails only when a read touches it.
    bool unsafe = parent.unsafe || !safe_name(name);
    if (e[0] == 1) {
      folders.push_back({be32(e + 8), std::move(path), unsafe});
      continue;
    }
    Piece p;
    p.offset = be32(e + 4);
    p.size = be32(e + 8);
    p.path = "files/" + path;
    p.unsafe = unsafe;
    // Empty files cover no disc bytes and are left out of the list.
    if (p.size > 0) pieces_.push_back(std::move(p));
  }
  return true;
}

bool DiscData::load(std::string& error) {
  // Both outcomes are cached: success returns at once, and a remembered failure returns its error
  // without touching the files again.
  if (loaded_) return true;
  if (!load_error_.empty()) {
    error = load_error_;
    return false;
  }
  pieces_.clear();
  uint64_t size = 0;
  std::error_code code;
  std::vector<uint8_t> boot = read_game_file(dir_, "sys/boot.bin", kBootSize, size, code);
  // Only a symbolic-link failure on boot.bin gets its own message; a missing file and a short one
  // both give the generic message naming the folder.
  if (code == std::errc::too_many_symbolic_link_levels) {
    error = open_failure("sys/boot.bin", code);
  } else if (boot.size() < kBootSize) {
    error = "cannot read the disc header sys/boot.bin in " + dir_;
  } else {
    // The header's words at 0x420 and 0x424 give main.dol's and fst.bin's disc offsets.
    uint64_t dol_offset = be32(&boot[0x420]), fst_offset = be32(&boot[0x424]);
    // The chain stops at the first failure, which has already set error. If fst.bin cannot be
    // read, the empty vector makes add_file_table report the table as too short.
    if (add_system_file("boot.bin", 0, error) && add_system_file("bi2.bin", kBi2Offset, error) &&
        add_system_file("apploader.img", kApploaderOffset, error) &&
        add_system_file("main.dol", dol_offset, error) && add_system_file("fst.bin", fst_offset, error) &&
        add_file_table(read_game_file(dir_, "sys/fst.bin", kFileTableLimit, size, code), error)) {
      loaded_ = true;
      return true;
    }
  }
  // A half-built list is dropped so that no read is served from it.
  pieces_.clear();
  load_error_ = error;
  return false;
}

bool DiscData::copy_piece(const Piece& piece, uint64_t from, uint8_t* out, uint64_t length, std::string& error) const {
  if (piece.unsafe) {
    error = "the file table names an unsafe path: " + piece.path;
    return false;
  }
  std::error_code code;
  std::FILE* f = open_game_file(dir_, piece.path, code);
  if (!f) {
    error = open_failure(piece.path, code);
    return false;
  }
  // from is the offset within the file, not on the disc.
  bool ok = platform::seek(f, from) && std::fread(out, 1, size_t(length), f) == length;
  std::fclose(f);
  if (!ok) error = "the game data's " + piece.path + " is shorter than the disc says";
  return ok;
}

bool DiscData::read(uint64_t offset, uint8_t* out, uint32_t length, std::string& error) {
  // offset is checked first so that kDiscSize - offset cannot wrap: at offset kDiscSize - 4, a
  // length of 8 is refused.
  if (offset > kDiscSize || length > kDiscSize - offset) {
    error = "a read past the end of the disc";
    return false;
  }
  if (!load(error)) return false;
  // Bytes no piece covers stay zero. Pieces are copied in list order, system files before the file
  // table's, so a later piece overwrites an overlapping earlier one.
  std::memset(out, 0, length);
  uint64_t end = offset + length;
  for (const Piece& p : pieces_) {
    // The overlap of the request with the piece: a read at 0x400 of 0x100 bytes takes boot.bin's
    // 0x400-0x440 into out[0..0x40] and bi2.bin's first 0xC0 bytes into out[0x40..0x100].
    uint64_t from = std::max(offset, p.offset), to = std::min(end, p.offset + p.size);
    if (from >= to) continue;
    if (!copy_piece(p, from - p.offset, out + (from - offset), to - from, error)) return false;
  }
  return true;
}

}  // namespace ggfq
