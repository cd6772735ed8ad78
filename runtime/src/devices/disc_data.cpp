// Disc layout from sys/boot.bin and sys/fst.bin; bytes from the files.
#include "runtime/src/devices/disc_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace ggfq {

namespace {

constexpr uint64_t kBootSize = 0x440, kBi2Offset = 0x440, kApploaderOffset = 0x2440;
constexpr uint64_t kFileTableLimit = 64u << 20;

uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// Game data files are opened only when they are regular files: a FIFO or a
// device in their place would block the game or never end.
std::FILE* open_game_file(const std::string& path) {
  std::error_code error;
  return platform::open_regular_file(path, "rb", error);
}

// The first `max_size` bytes (at most) of a regular file.
std::vector<uint8_t> read_game_file(const std::string& path, uint64_t max_size) {
  std::vector<uint8_t> bytes;
  std::FILE* f = open_game_file(path);
  if (!f) return bytes;
  uint64_t size = 0;
  if (platform::seek_end(f) && platform::tell(f, size) && platform::seek(f, 0)) {
    bytes.resize(size_t(std::min(size, max_size)));
    if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
  }
  std::fclose(f);
  return bytes;
}

bool file_size(const std::string& path, uint64_t& size) {
  std::FILE* f = open_game_file(path);
  if (!f) return false;
  bool ok = platform::seek_end(f) && platform::tell(f, size);
  std::fclose(f);
  return ok;
}

// A name from the file table that is safe to join below files/.
bool safe_name(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find_first_of(std::string("/\\:\0", 4)) == std::string::npos;
}

}  // namespace

void DiscData::reset(const std::string& data_dir) {
  dir_ = data_dir;
  loaded_ = false;
  pieces_.clear();
}

bool DiscData::add_system_file(const char* name, uint64_t offset, std::string& error) {
  Piece p;
  p.offset = offset;
  p.path = std::string("sys/") + name;
  if (!file_size(dir_ + "/" + p.path, p.size)) {
    error = "the game data has no " + p.path;
    return false;
  }
  pieces_.push_back(p);
  return true;
}

bool DiscData::add_file_table(const std::vector<uint8_t>& fst, std::string& error) {
  if (fst.size() < 12) {
    error = "sys/fst.bin is too short";
    return false;
  }
  uint64_t count = be32(&fst[8]);
  if (count * 12 > fst.size()) {
    error = "sys/fst.bin is corrupt";
    return false;
  }
  size_t names = size_t(count) * 12;
  struct Folder {
    uint64_t end;
    std::string prefix;
    bool unsafe;
  };
  std::vector<Folder> folders = {{count, "", false}};
  for (uint64_t i = 1; i < count; i++) {
    while (folders.size() > 1 && i >= folders.back().end) folders.pop_back();
    const uint8_t* e = &fst[size_t(i) * 12];
    size_t name_at = names + ((size_t(e[1]) << 16) | (size_t(e[2]) << 8) | e[3]);
    std::string name;
    while (name_at < fst.size() && fst[name_at] != 0) name.push_back(char(fst[name_at++]));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const Folder& parent = folders.back();
    std::string path = parent.prefix.empty() ? name : parent.prefix + "/" + name;
    bool unsafe = parent.unsafe || !safe_name(name);
    if (e[0] == 1) {
      folders.push_back({be32(e + 8), path, unsafe});
      continue;
    }
    Piece p;
    p.offset = be32(e + 4);
    p.size = be32(e + 8);
    p.path = "files/" + path;
    p.unsafe = unsafe;
    if (p.size > 0) pieces_.push_back(p);
  }
  return true;
}

bool DiscData::load(std::string& error) {
  if (loaded_) return true;
  pieces_.clear();
  std::vector<uint8_t> boot = read_game_file(dir_ + "/sys/boot.bin", kBootSize);
  if (boot.size() < kBootSize) {
    error = "cannot read the disc header sys/boot.bin in " + dir_;
    return false;
  }
  uint64_t dol_offset = be32(&boot[0x420]), fst_offset = be32(&boot[0x424]);
  if (!add_system_file("boot.bin", 0, error) || !add_system_file("bi2.bin", kBi2Offset, error) ||
      !add_system_file("apploader.img", kApploaderOffset, error) || !add_system_file("main.dol", dol_offset, error) ||
      !add_system_file("fst.bin", fst_offset, error)) {
    return false;
  }
  std::vector<uint8_t> fst = read_game_file(dir_ + "/sys/fst.bin", kFileTableLimit);
  if (!add_file_table(fst, error)) return false;
  loaded_ = true;
  return true;
}

bool DiscData::copy_piece(const Piece& piece, uint64_t from, uint8_t* out, uint64_t length, std::string& error) const {
  if (piece.unsafe) {
    error = "the file table names an unsafe path: " + piece.path;
    return false;
  }
  std::string path = dir_ + "/" + piece.path;
  std::FILE* f = open_game_file(path);
  if (!f) {
    error = "the game data has no " + piece.path;
    return false;
  }
  bool ok = platform::seek(f, from) && std::fread(out, 1, size_t(length), f) == length;
  std::fclose(f);
  if (!ok) error = "the game data's " + piece.path + " is shorter than the disc says";
  return ok;
}

bool DiscData::read(uint64_t offset, uint8_t* out, uint32_t length, std::string& error) {
  if (offset > kDiscSize || length > kDiscSize - offset) {
    error = "a read past the end of the disc";
    return false;
  }
  if (!load(error)) return false;
  std::memset(out, 0, length);
  uint64_t end = offset + length;
  for (const Piece& p : pieces_) {
    uint64_t from = std::max(offset, p.offset), to = std::min(end, p.offset + p.size);
    if (from >= to) continue;
    if (!copy_piece(p, from - p.offset, out + (from - offset), to - from, error)) return false;
  }
  return true;
}

}  // namespace ggfq
