// Arbitrary bytes as an image file of any container kind, taken the whole way
// a user's image goes: open_disc, the info listing, verification (digest and
// main.dol) and extraction into a scratch folder. Run with a small RSS limit
// and a per-input timeout, so that memory or time following a header's claim
// rather than the input shows up as a finding.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "disc/bytes.h"
#include "disc/disc_image.h"
#include "disc/extract.h"
#include "disc/verify.h"
#include "fuzz/scratch_file.h"

namespace {

// Hashing and extraction stop (through their progress callbacks) after this
// many bytes: enough to pass several blocks and chunks of every container.
constexpr uint64_t kWorkLimit = 32u << 20;
// Extraction creates one file per entry; larger tables are listed only.
constexpr size_t kMaxExtractEntries = 256;
// One decoded WIA/RVZ chunk may be as large as its header says (up to
// 256 MiB); the RSS limit of this fuzzer leaves room for 16 MiB ones.
constexpr uint32_t kMaxChunkSize = 16u << 20;

bool large_wia_chunks(const uint8_t* data, size_t size) {
  if (size < 0x48 + 0x10) return false;
  const uint32_t signature = gc::load_be32(data);
  if (signature != 0x57494101u && signature != 0x52565A01u) return false;
  return gc::load_be32(data + 0x48 + 0x0C) > kMaxChunkSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tl::fuzz::ScratchFile scratch("disc_path_fuzz", ".img");
  static const std::filesystem::path out =
      std::filesystem::path(scratch.path()).replace_extension(".out");
  if (large_wia_chunks(data, size) || !scratch.write(data, size)) return 0;

  std::string error;
  std::unique_ptr<gc::DiscImage> disc = gc::open_disc(scratch.path(), error);
  if (!disc) {
    if (error.empty()) __builtin_trap();  // a failure must say why
  } else {
    // The info listing.
    if (disc->reader->describe().empty()) __builtin_trap();
    for (const gc::FileEntry& file : disc->files) {
      if (!file.is_dir && uint64_t{file.offset} + file.size > disc->image_size) __builtin_trap();
    }

    if (disc->files.size() <= kMaxExtractEntries) {
      std::error_code ec;
      std::filesystem::remove_all(out, ec);
      const bool ok = gc::extract_disc(*disc, out.string(), error,
                                       [](uint64_t done, uint64_t) { return done < kWorkLimit; });
      if (!ok && error.empty()) __builtin_trap();
      std::filesystem::remove_all(out, ec);
    }
  }

  // Verification opens the image again on its own.
  const std::vector<gc::KnownDump> known = {{"GQXE7W", std::string(40, '0'), "none"}};
  const gc::VerifyResult result =
      gc::verify_disc(scratch.path(), known, [](uint64_t done, uint64_t) { return done < kWorkLimit; });
  if (result.message.empty()) __builtin_trap();
  if (result.status == gc::VerifyStatus::Verified) __builtin_trap();  // no image hashes to zeros
  return 0;
}
