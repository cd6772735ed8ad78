// Unpacking a toolchain-like archive (about 200 MiB of Deflate data: many
// small headers and sources, fewer mid-size libraries, a few large programs)
// with extract_zip against Debian's `unzip -q`, both into fresh folders on the
// same disk, wall time, taking turns.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/bench_util.h"
#include "launcher/builder/zip.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

// Bytes as a toolchain has them: text (headers, scripts), machine code and
// already-compressed or random-looking data.
std::vector<uint8_t> file_bytes(size_t size, uint32_t seed) {
  // seed % 4 picks the kind: 0 and 1 prose, 2 code, 3 random-looking bytes. Callers pass kind + 4
  // * n to force a kind while still varying the seed.
  switch (seed % 4) {
    case 0:
    case 1:
      return tl::bench::prose_bytes(size, seed);
    case 2: {
      // 64 extra bytes are generated so the copy can start at offset seed % 64 (0 to 63) and still
      // take size bytes. Files of the same size therefore differ.
      std::vector<uint8_t> code = tl::bench::code_bytes(size + 64);
      return std::vector<uint8_t>(code.begin() + seed % 64, code.begin() + seed % 64 + size);
    }
    default: {
      std::vector<uint8_t> out(size);
      // Each byte is the top 8 bits of the next state of a generator seeded from seed.
      uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
      for (uint8_t& b : out) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        b = static_cast<uint8_t>(state >> 56);
      }
      return out;
    }
  }
}

bool write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  // Creates the parent folders on every call, so callers can write into a tree that doesn't exist
  // yet.
  fs::create_directories(path.parent_path());
  std::FILE* file = platform::open_file(platform::path_to_utf8(path), "wb");
  if (!file) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose runs even when the write fell short, so the file is always closed. A failure of either
  // step gives false.
  return std::fclose(file) == 0 && ok;
}

// The archive, made once with `zip` from a generated tree and kept.
bool make_archive(const fs::path& archive) {
  // An existing archive is reused without any check. Changing the generator below only takes
  // effect once the old archive is deleted.
  if (fs::exists(archive)) return true;
  const fs::path tree = archive.parent_path() / "unzip_bench_tree";
  // Removes a tree left by an interrupted run, so stray files don't get zipped.
  fs::remove_all(tree);
  uint32_t seed = 1;
  // Each call advances the shared seed. The fixed order of calls below therefore fixes every size
  // and every content, so each run builds the same tree.
  auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
  size_t total = 0;
  // Headers and sources: 4000 files of 1-40 KB in 80 folders.
  for (int i = 0; i < 4000; ++i) {
    // 1024 plus up to 39935 bytes: 1 KiB to just under 40 KiB.
    const size_t size = 1024 + next() % (39 * 1024);
    // About one header in three gets kind 2 (code), and the rest get kind 0 (prose).
    const uint32_t kind = (next() >> 8) % 3 == 0 ? 2 : 0;  // text, some code
    total += size;
    if (!write_bytes(tree / "toolchain" / "include" / ("dir" + std::to_string(i % 80)) / ("file" + std::to_string(i) + ".h"),
                     file_bytes(size, kind + 4 * next())))
      return false;
  }
  // Libraries: 300 files of 100 KB-1.2 MB.
  for (int i = 0; i < 300; ++i) {
    const size_t size = 100 * 1024 + next() % (1100 * 1024);
    total += size;
    if (!write_bytes(tree / "toolchain" / "lib" / ("lib" + std::to_string(i) + ".a"), file_bytes(size, next())))
      return false;
  }
  // Programs: 6 files of 8-24 MB.
  for (int i = 0; i < 6; ++i) {
    // 8 plus 0 to 15, so 8 to 23 MiB.
    const size_t size = (8 + next() % 16) * 1024 * 1024;
    total += size;
    if (!write_bytes(tree / "toolchain" / "bin" / ("prog" + std::to_string(i)), file_bytes(size, next())))
      return false;
  }
  // 4306 is 4000 + 300 + 6 files.
  std::printf("made %.0f MiB in 4306 files; zipping...\n", static_cast<double>(total) / 1048576.0);
  // The command cds into the tree, so archive entries start at toolchain/ and the archive path
  // must be absolute. zip writes to .part, which is renamed only when zip exits with 0.
  const std::string command = "cd '" + tree.string() + "' && zip -q -r -6 '" + archive.string() + ".part' toolchain";
  if (std::system(command.c_str()) != 0) return false;
  fs::rename(archive.string() + ".part", archive);
  fs::remove_all(tree);
  return true;
}

// Relative path -> size of every file below `root`.
std::vector<std::pair<std::string, uintmax_t>> listing(const fs::path& root) {
  std::vector<std::pair<std::string, uintmax_t>> out;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    // Paths are relative to the root and then sorted. Two extraction folders compare equal when
    // they hold the same names with the same sizes, whatever order the walk visits them in;
    // contents are not compared.
    if (item.is_regular_file()) out.emplace_back(fs::relative(item.path(), root).string(), item.file_size());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

int main() {
  const fs::path dir = tl::bench::data_dir();
  // Absolute, because make_archive's shell command changes directory before writing the archive.
  const fs::path archive = fs::absolute(dir / "unzip_bench_toolchain.zip");
  if (!make_archive(archive)) {
    std::fprintf(stderr, "cannot make the archive (is zip installed?)\n");
    return 1;
  }
  std::printf("archive %.0f MiB\n", static_cast<double>(fs::file_size(archive)) / 1048576.0);
  const fs::path ours_dir = fs::absolute(dir / "unzip_bench_ours");
  const fs::path theirs_dir = fs::absolute(dir / "unzip_bench_unzip");

  // Starts far above any real time, so std::min always takes the first round's figures.
  double best_ours = 1e30, best_theirs = 1e30;
  for (int round = 0; round < 3; ++round) {
    // Each side extracts into a folder emptied just before, so both write fresh files in every
    // round.
    fs::remove_all(ours_dir);
    fs::create_directories(ours_dir);
    auto start = std::chrono::steady_clock::now();
    std::string error;
    if (!builder::extract_zip(platform::path_to_utf8(archive), platform::path_to_utf8(ours_dir),
                              [](const std::string& name) { return name; }, nullptr, error)) {
      std::fprintf(stderr, "extract_zip failed: %s\n", error.c_str());
      return 1;
    }
    best_ours = std::min(best_ours, tl::bench::seconds_since(start));

    fs::remove_all(theirs_dir);
    fs::create_directories(theirs_dir);
    const std::string command = "unzip -q -o '" + archive.string() + "' -d '" + theirs_dir.string() + "'";
    start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "unzip failed (is it installed?)\n");
      return 1;
    }
    best_theirs = std::min(best_theirs, tl::bench::seconds_since(start));
  }
  // Only the output of the last round is compared.
  const bool same = listing(ours_dir) == listing(theirs_dir);
  fs::remove_all(ours_dir);
  fs::remove_all(theirs_dir);
  std::printf("extract_zip  %7.2f s\n", best_ours);
  std::printf("unzip -q     %7.2f s\n", best_theirs);
  // unzip time over extract_zip time, so 1.0 or more means extract_zip was at least as fast. For
  // example 3.0 s against 2.5 s gives 1.20.
  std::printf("ratio unzip/extract_zip %6.2f (target >= 1.0)\n", best_theirs / best_ours);
  if (!same) {
    std::printf("MISMATCH: the two extractions differ\n");
    return 1;
  }
  return 0;
}
