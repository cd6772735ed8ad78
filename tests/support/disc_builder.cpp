/*
 * Lays out and produces GameCube disc images from a DiscRecipe. plan_disc flattens the path list
 * into FST entries, creating implied folders, and places the apploader, DOL, FST and each file's
 * data, recording it all in a DiscLayout. system_area renders every byte up to the FST's end.
 * emit_disc then walks the image in increasing offset order, handing data pieces to a sink and
 * zero gaps to a skip callback, or to fill_gap when one is set. build_disc_bytes grows a vector
 * from these pieces, while write_disc seeks over zero runs in a file instead of writing them.
 */
#include "tests/support/disc_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "disc/bytes.h"
#include "platform/platform.h"
#include "tests/support/dol_builder.h"

namespace tl::test {
namespace {

constexpr uint32_t kApploaderOffset = 0x2440;

// An alignment of 0 or 1 returns the value unchanged. Example: align_up(0x3EA0, 0x100) = 0x3F00.
uint64_t align_up(uint64_t value, uint64_t alignment) {
  if (alignment <= 1) return value;
  return (value + alignment - 1) / alignment * alignment;
}

// Empty components are dropped, so "a//b/" gives {"a","b"} and "" gives an empty list, which
// plan_disc skips.
std::vector<std::string> split_path(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

// Only the reported path is trimmed; the FST name table keeps the name exactly as given.
std::string trim_trailing_spaces(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// One FST entry as it will be written.
struct RawEntry {
  bool is_dir = false;
  uint32_t name_offset = 0;
  // For a folder this is the parent's FST index; for a file, its data offset.
  uint32_t word4 = 0;  // file offset / parent index
  // For a folder this is one past its last descendant's index; for a file, its byte size.
  uint32_t word8 = 0;  // file size / end index
  // Points into the recipe's file data, so the recipe must outlive the Plan.
  const std::vector<uint8_t>* data = nullptr;
};

struct Plan {
  DiscLayout layout;
  // layout.entries has no root, so entries[k] matches raw[k + 1].
  std::vector<RawEntry> raw;  // index 0 is the root
  std::vector<uint8_t> names;
  uint64_t data_end = 0;
};

Plan plan_disc(const DiscRecipe& recipe) {
  Plan plan;
  DiscLayout& layout = plan.layout;
  // With the default vectors: 32 + 0x1A00 + 0x40 = 0x1A60.
  layout.apploader_size =
      32 + static_cast<uint32_t>(recipe.apploader_code.size() + recipe.apploader_trailer.size());
  // Defaults: 0x2440 + 0x1A60 = 0x3EA0, rounded up to 0x3F00.
  layout.dol_offset = static_cast<uint32_t>(align_up(kApploaderOffset + layout.apploader_size, 0x100));

  // Flatten the file list into FST entries, creating implied folders.
  plan.raw.push_back({true, 0, 0, 0, nullptr});
  // name is the raw path component used for matching later paths; path is the trimmed path
  // reported in the layout.
  struct Open {
    std::string name;
    uint32_t index;
    std::string path;
  };
  std::vector<Open> stack;
  // Closing a folder stores the current entry count as its end index, which covers every entry
  // added while it was open.
  auto close_to = [&](size_t depth) {
    while (stack.size() > depth) {
      plan.raw[stack.back().index].word8 = static_cast<uint32_t>(plan.raw.size());
      stack.pop_back();
    }
  };
  auto add_entry = [&](const std::string& name, bool is_dir, const std::vector<uint8_t>* data) {
    RawEntry entry;
    entry.is_dir = is_dir;
    entry.name_offset = static_cast<uint32_t>(plan.names.size());
    plan.names.insert(plan.names.end(), name.begin(), name.end());
    plan.names.push_back(0);
    // The parent is the innermost open folder, or the root (index 0) at top level.
    entry.word4 = stack.empty() ? 0 : stack.back().index;
    entry.data = data;
    const uint32_t index = static_cast<uint32_t>(plan.raw.size());
    plan.raw.push_back(entry);
    const std::string clean = trim_trailing_spaces(name);
    std::string path = stack.empty() ? clean : stack.back().path + "/" + clean;
    layout.entries.push_back({path, is_dir, 0, 0, index});
    if (is_dir) stack.push_back({name, index, path});
  };
  for (const FixtureFile& file : recipe.files) {
    std::vector<std::string> parts = split_path(file.path);
    if (parts.empty()) continue;
    const size_t parents = parts.size() - 1;
    size_t common = 0;
    while (common < stack.size() && common < parents && stack[common].name == parts[common]) ++common;
    // An explicit folder that is already the open one is not repeated.
    if (file.is_dir && common == parents && stack.size() > parents && stack[parents].name == parts.back()) {
      close_to(parts.size());
      continue;
    }
    // Folders not on this path are closed before anything new is added, so their end indices stay
    // exact.
    close_to(common);
    for (size_t i = common; i < parents; ++i) add_entry(parts[i], true, nullptr);
    add_entry(parts.back(), file.is_dir, file.is_dir ? nullptr : &file.data);
  }
  close_to(0);
  // The root spans every entry.
  plan.raw[0].word8 = static_cast<uint32_t>(plan.raw.size());

  const uint32_t count = static_cast<uint32_t>(plan.raw.size());
  layout.fst_offset = static_cast<uint32_t>(align_up(layout.dol_offset + recipe.dol.size(), 0x100));
  // Each entry is 12 bytes; the name table follows them, and its offset is relative to the FST
  // start.
  layout.name_table_offset = 12 * count;
  layout.fst_size = layout.name_table_offset + static_cast<uint32_t>(plan.names.size());

  // File data after the FST, each piece after a gap.
  uint64_t position = layout.fst_offset + uint64_t{layout.fst_size};
  size_t entry_index = 0;
  // entry_index runs one behind i, matching the root-less layout.entries.
  for (uint32_t i = 1; i < count; ++i, ++entry_index) {
    RawEntry& raw = plan.raw[i];
    if (raw.is_dir) continue;
    // With the defaults, each file starts at least 0x800 bytes after the previous end, on a 0x20
    // boundary. A zero-length file still gets an offset.
    const uint64_t offset = align_up(position + recipe.file_gap, recipe.file_align);
    raw.word4 = static_cast<uint32_t>(offset);
    raw.word8 = static_cast<uint32_t>(raw.data->size());
    layout.entries[entry_index].offset = raw.word4;
    layout.entries[entry_index].size = raw.word8;
    position = offset + raw.data->size();
  }
  plan.data_end = position;
  // When image_size is zero, the end of the last file's data is rounded up to 32 KiB.
  layout.image_size = recipe.image_size ? recipe.image_size : align_up(position, 0x8000);
  return plan;
}

// The boot header, bi2, apploader, DOL and FST: everything before the FST's end.
std::vector<uint8_t> system_area(const DiscRecipe& recipe, const Plan& plan) {
  const DiscLayout& layout = plan.layout;
  std::vector<uint8_t> area(layout.fst_offset + uint64_t{layout.fst_size}, 0);
  uint8_t* h = area.data();
  // The id is cut to 6 bytes and the title to 0x3E0 bytes; shorter ones leave zeros.
  std::memcpy(h, recipe.id.data(), std::min<size_t>(recipe.id.size(), 6));
  h[6] = recipe.disc_number;
  h[7] = recipe.revision;
  gc::store_be32(h + 0x1C, recipe.magic);
  std::memcpy(h + 0x20, recipe.title.data(), std::min<size_t>(recipe.title.size(), 0x3E0));
  gc::store_be32(h + 0x400, recipe.debug_monitor_offset);
  gc::store_be32(h + 0x404, recipe.debug_load_address);
  gc::store_be32(h + 0x420, layout.dol_offset);
  gc::store_be32(h + 0x424, layout.fst_offset);
  gc::store_be32(h + 0x428, layout.fst_size);
  gc::store_be32(h + 0x42C, recipe.fst_max_size ? recipe.fst_max_size : layout.fst_size);
  gc::store_be32(h + 0x430, recipe.user_position);
  const uint64_t user_length =
      recipe.user_length ? recipe.user_length
                       : (layout.image_size > recipe.user_position ? layout.image_size - recipe.user_position : 0);
  gc::store_be32(h + 0x434, static_cast<uint32_t>(user_length));

  uint8_t* bi2 = h + 0x440;
  if (recipe.bi2.empty()) {
    gc::store_be32(bi2 + 0x04, 0x01800000u);  // simulated memory size
    gc::store_be32(bi2 + 0x18, 1);            // region: North America
  } else {
    // A longer bi2 is cut at 0x2000 bytes; a shorter one leaves the rest zero.
    std::memcpy(bi2, recipe.bi2.data(), std::min<size_t>(recipe.bi2.size(), 0x2000));
  }

  uint8_t* app = h + kApploaderOffset;
  std::memcpy(app, recipe.apploader_date.data(), std::min<size_t>(recipe.apploader_date.size(), 16));
  gc::store_be32(app + 0x10, recipe.apploader_entry);
  gc::store_be32(app + 0x14, static_cast<uint32_t>(recipe.apploader_code.size()));
  gc::store_be32(app + 0x18, static_cast<uint32_t>(recipe.apploader_trailer.size()));
  std::copy(recipe.apploader_code.begin(), recipe.apploader_code.end(), app + 32);
  std::copy(recipe.apploader_trailer.begin(), recipe.apploader_trailer.end(), app + 32 + recipe.apploader_code.size());

  std::copy(recipe.dol.begin(), recipe.dol.end(), h + layout.dol_offset);

  uint8_t* fst = h + layout.fst_offset;
  for (size_t i = 0; i < plan.raw.size(); ++i) {
    const RawEntry& raw = plan.raw[i];
    uint8_t* e = fst + 12 * i;
    // Top byte 1 marks a folder; the name offset takes the low 24 bits.
    gc::store_be32(e, (raw.is_dir ? 0x01000000u : 0) | (raw.name_offset & 0xFFFFFFu));
    gc::store_be32(e + 4, raw.word4);
    gc::store_be32(e + 8, raw.word8);
  }
  std::copy(plan.names.begin(), plan.names.end(), fst + layout.name_table_offset);
  return area;
}

// Produces the image in increasing offset order; `sink` sees data pieces and
// `skip` zero runs (when no filler is set), both already clipped to the size.
template <typename Sink, typename Skip>
bool emit_disc(const DiscRecipe& recipe, Sink&& sink, Skip&& skip) {
  const Plan plan = plan_disc(recipe);
  const uint64_t end = plan.layout.image_size;
  uint64_t at = 0;
  std::vector<uint8_t> gap_buffer;
  // Clips each piece at image_size, so a smaller size truncates the image and later pieces are
  // dropped.
  auto put = [&](const uint8_t* data, uint64_t length) -> bool {
    if (at >= end || length == 0) return true;
    const uint64_t n = std::min(length, end - at);
    if (!sink(at, data, n)) return false;
    at += n;
    return true;
  };
  // Covers the gap in pieces of at most 1 MiB, each either reported to skip or filled by fill_gap
  // and written.
  auto gap_to = [&](uint64_t target) -> bool {
    target = std::min(target, end);
    while (at < target) {
      const uint64_t n = std::min<uint64_t>(target - at, 1u << 20);
      if (!recipe.fill_gap) {
        if (!skip(at, n)) return false;
        at += n;
        continue;
      }
      gap_buffer.assign(n, 0);
      recipe.fill_gap(at, gap_buffer.data(), static_cast<size_t>(n));
      if (!put(gap_buffer.data(), n)) return false;
    }
    return true;
  };

  const std::vector<uint8_t> area = system_area(recipe, plan);
  if (!put(area.data(), area.size())) return false;
  for (size_t i = 1; i < plan.raw.size(); ++i) {
    const RawEntry& raw = plan.raw[i];
    // Empty files have nothing to place; the next file's gap_to covers their span.
    if (raw.is_dir || raw.data->empty()) continue;
    if (!gap_to(raw.word4) || !put(raw.data->data(), raw.data->size())) return false;
  }
  // Pads or skips out to image_size.
  return gap_to(end);
}

}  // namespace

// Layout only; no bytes are produced.
DiscLayout layout_disc(const DiscRecipe& recipe) { return plan_disc(recipe).layout; }

std::vector<uint8_t> build_disc_bytes(const DiscRecipe& recipe) {
  std::vector<uint8_t> image;
  emit_disc(
      recipe,
      [&](uint64_t offset, const uint8_t* data, uint64_t length) {
        // Pieces arrive in increasing order, so growing the vector to the end of each piece is
        // enough; skipped runs are grown with zeros.
        if (image.size() < offset + length) image.resize(offset + length);
        std::memcpy(image.data() + offset, data, length);
        return true;
      },
      [&](uint64_t offset, uint64_t length) {
        image.resize(offset + length, 0);
        return true;
      });
  return image;
}

bool write_disc(const DiscRecipe& recipe, const std::string& utf8_path) {
  std::FILE* file = platform::open_file(utf8_path, "wb");
  if (!file) return false;
  // logical tracks the image position including skipped zero runs.
  uint64_t written = 0;  // bytes actually in the file; zero runs are seeked over
  uint64_t logical = 0;
  bool ok = emit_disc(
      recipe,
      [&](uint64_t offset, const uint8_t* data, uint64_t length) {
        // A seek is needed only after a skipped run; otherwise the write appends.
        if (offset != written && !platform::seek(file, offset)) return false;
        if (std::fwrite(data, 1, length, file) != length) return false;
        written = logical = offset + length;
        return true;
      },
      [&](uint64_t offset, uint64_t length) {
        logical = offset + length;
        return true;
      });
  // A trailing zero run: write its last byte so the file gets its full size.
  if (ok && logical > written) {
    const uint8_t zero = 0;
    ok = platform::seek(file, logical - 1) && std::fwrite(&zero, 1, 1, file) == 1;
  }
  // A failed close counts as failure, since buffered writes can fail there.
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

bool write_bytes(const std::string& utf8_path, const std::vector<uint8_t>& bytes) {
  std::FILE* file = platform::open_file(utf8_path, "wb");
  if (!file) return false;
  // Empty input writes nothing and leaves an empty file.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (std::fclose(file) != 0) ok = false;
  return ok;
}

std::vector<uint8_t> pattern_bytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t state = seed * 2654435761u + 0x9E3779B9u;
  // A xorshift state of 0 would stay 0 forever, so it is replaced with 1.
  if (state == 0) state = 1;
  for (size_t i = 0; i < size; ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Each byte is the top byte of the next xorshift state.
    bytes[i] = static_cast<uint8_t>(state >> 24);
  }
  return bytes;
}

DiscRecipe small_disc() {
  DiscRecipe recipe;
  recipe.dol = standard_dol();
  recipe.files = {
      {"opening.bnr", pattern_bytes(0x1960, 1)},
      {"data/config.txt", {'s', 'p', 'e', 'e', 'd', '=', '3', '\n'}},
  };
  return recipe;
}

DiscRecipe standard_disc() {
  DiscRecipe recipe;
  recipe.dol = standard_dol();
  // Here the explicit "data/saves" follows the nested "data" folder; that nested folder is closed,
  // and saves becomes a new child of the still-open "data".
  recipe.files = {
      {"opening.bnr", pattern_bytes(0x1960, 1)},
      {"audio/music/title.dsp", pattern_bytes(70000, 2)},
      {"audio/sfx/jump.dsp", pattern_bytes(3000, 3)},
      {"data/empty.bin", {}},
      {"data/level 1/map data.bin", pattern_bytes(12345, 4)},
      {"data/gro\xC3\x9F\x65 H\xC3\xB6hle/\xE6\xB4\x9E\xE7\xAA\x9F.dat", pattern_bytes(5000, 5)},
      {"data/saves", {}, true},
      {"movies/intro.thp", pattern_bytes(4 * 1024 * 1024 + 12345, 6)},
      {"zzz_last.txt", {'T', 'h', 'e', ' ', 'e', 'n', 'd', '.', '\n'}},
  };
  return recipe;
}

}  // namespace tl::test
