// Arbitrary bytes as a toolchain archive: the central directory is read and
// the archive is unpacked into a scratch folder, as the toolchain step does.
// Run with a small RSS limit and a per-input timeout, so that memory or time
// following a size an entry claims rather than the input shows up as a
// finding. Checks that an archive refused as a whole writes nothing, that no
// archive writes more than its limit allows, and that every name read from
// the directory has its backslashes turned into slashes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/scratch_file.h"
#include "launcher/builder/zip.h"

namespace {

namespace fs = std::filesystem;

// 64 times the archive's size, as in the product, but never more than 8 MiB
// here: a fuzzer's inputs are small, and this keeps a run's disk use small.
constexpr builder::ZipLimits kLimits{64, uint64_t{8} << 20};

// Bytes of the regular files below `dir`.
uint64_t bytes_below(const fs::path& dir) {
  uint64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) total += it->file_size(ec);
  }
  return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tl::fuzz::ScratchFile scratch("zip_fuzz", ".zip");
  static const tl::fuzz::ScratchFile folder("zip_fuzz", ".out");
  if (!scratch.write(data, size)) return 0;

  std::vector<builder::ZipEntry> entries;
  std::string error;
  const bool listed = builder::read_zip_directory(scratch.path(), entries, error);
  for (const builder::ZipEntry& entry : entries) {
    if (entry.name.find('\\') != std::string::npos) std::abort();
  }

  std::error_code ec;
  fs::remove_all(folder.path(), ec);
  fs::create_directories(folder.path(), ec);
  error.clear();
  const bool ok = builder::extract_zip(
      scratch.path(), folder.path(), [](const std::string& name) { return name; },
      [](uint64_t, uint64_t) { return true; }, kLimits, error);
  const uint64_t written = bytes_below(folder.path());
  if (ok && !listed) std::abort();
  // Everything is checked before anything is written.
  const bool refused_whole = !listed || error.rfind("unsafe path in zip: ", 0) == 0 ||
                             error.rfind("the archive would unpack to ", 0) == 0;
  if (!ok && refused_whole && written != 0) std::abort();
  const uint64_t limit = std::min<uint64_t>(uint64_t(size) * kLimits.ratio, kLimits.max_bytes);
  if (written > limit) std::abort();
  fs::remove_all(folder.path(), ec);
  return 0;
}
