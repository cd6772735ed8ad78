// Small hand-made images whose headers claim far more than they hold: every
// discutil command must answer from what the file really is, with memory that
// does not follow the claim. The heap is measured by a counting allocator that
// replaces the global operator new of this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "disc/bytes.h"
#include "disc/sha1.h"
#include "platform/platform.h"
#include "tests/support/ciso_writer.h"
#include "tests/support/disc_builder.h"
#include "tests/support/gcz_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/discutil_output.h"
#include "tools/discutil/commands.h"

namespace {

std::atomic<uint64_t> g_heap_now{0};
std::atomic<uint64_t> g_heap_peak{0};

// Each block carries its size and the start of the underlying allocation just
// before the pointer handed out.
constexpr size_t kHeader = 2 * sizeof(void*);

void* counted_alloc(size_t size, size_t align) {
  if (align < kHeader) align = kHeader;
  void* raw = std::malloc(size + align + kHeader);
  if (!raw) return nullptr;
  uintptr_t user = (reinterpret_cast<uintptr_t>(raw) + kHeader + align - 1) & ~(uintptr_t{align} - 1);
  void** slots = reinterpret_cast<void**>(user) - 2;
  slots[0] = raw;
  slots[1] = reinterpret_cast<void*>(size);
  const uint64_t now = g_heap_now += size;
  uint64_t peak = g_heap_peak.load();
  while (now > peak && !g_heap_peak.compare_exchange_weak(peak, now)) {
  }
  return reinterpret_cast<void*>(user);
}

void counted_free(void* p) {
  if (!p) return;
  void** slots = static_cast<void**>(p) - 2;
  g_heap_now -= reinterpret_cast<uintptr_t>(slots[1]);
  std::free(slots[0]);
}

void* counted_new(size_t size, size_t align) {
  void* p = counted_alloc(size, align);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void* operator new(size_t size) { return counted_new(size, 0); }
void* operator new[](size_t size) { return counted_new(size, 0); }
void* operator new(size_t size, std::align_val_t a) { return counted_new(size, static_cast<size_t>(a)); }
void* operator new[](size_t size, std::align_val_t a) { return counted_new(size, static_cast<size_t>(a)); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size, 0); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return counted_alloc(size, 0); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, size_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint64_t kMiB = 1024 * 1024;
// Every command on every image stays below this (plus one container chunk,
// which the inputs here keep small).
constexpr uint64_t kPeakBound = 64 * kMiB;
constexpr uint32_t kHugeClaim = 1300000000u;  // 1.3 GB

using tl::test::discutil::kUnverified;

using tl::test::discutil::slurp;

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
  uint64_t peak = 0;  // heap bytes above what was in use before the command
};

Bytes small_image() { return tl::test::build_disc_bytes(tl::test::small_disc()); }

void pad_to(Bytes& bytes, uint64_t size) { bytes.resize(static_cast<size_t>(size), 0); }

// Appends `fst` to the image (32-byte aligned) and points the header at it.
void replace_fst(Bytes& image, const Bytes& fst) {
  const size_t offset = (image.size() + 31) & ~size_t{31};
  image.resize(offset + fst.size());
  std::copy(fst.begin(), fst.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  gc::store_be32(&image[0x424], static_cast<uint32_t>(offset));
  gc::store_be32(&image[0x428], static_cast<uint32_t>(fst.size()));
}

// A folder with a `folder_length`-byte name holding `files` empty files that
// all share the one-letter name "f".
Bytes fst_under_one_folder(uint32_t files, size_t folder_length) {
  const uint32_t count = files + 2;
  Bytes fst(size_t{count} * 12);
  gc::store_be32(&fst[8], count);  // root
  fst[12] = 1;                     // the folder: name at 0, subtree to the end
  gc::store_be32(&fst[12 + 8], count);
  const uint32_t file_name = static_cast<uint32_t>(folder_length + 1);
  for (uint32_t i = 2; i < count; ++i) gc::store_be32(&fst[size_t{i} * 12], file_name);
  fst.insert(fst.end(), folder_length, 'A');
  fst.insert(fst.end(), {0, 'f', 0});
  return fst;
}

struct BoundedInput : ::testing::Test {
  tl::test::TempDir dir;

  Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), "discutil");
    std::FILE* out = platform::open_file(dir.file("stdout.txt"), "w+b");
    std::FILE* err = platform::open_file(dir.file("stderr.txt"), "w+b");
    Outcome result;
    if (!out || !err) {
      ADD_FAILURE() << "cannot create capture files";
    } else {
      const uint64_t before = g_heap_now.load();
      g_heap_peak = before;
      result.code = run_discutil(args, out, err);
      result.peak = g_heap_peak.load() - before;
      result.out = slurp(out);
      result.err = slurp(err);
    }
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    return result;
  }

  std::string put(const std::string& name, const Bytes& bytes) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(tl::test::write_bytes(path, bytes)) << name;
    return path;
  }

  // A CISO image with 2 MiB blocks: only the first is stored, and the reader
  // presents a full-size disc whose other blocks read as zeros.
  std::string ciso(const std::string& name, Bytes image) {
    pad_to(image, 2 * kMiB);
    return put(name, tl::test::ciso_bytes(image, {0x200000, true, false}));
  }

  // A file of `size` bytes that takes no room (a hole) where the file system
  // allows it.
  std::string sparse(const std::string& name, uint64_t size) {
    const std::string path = dir.file(name);
    EXPECT_TRUE(tl::test::write_bytes(path, {}));
    std::error_code ec;
    fs::resize_file(platform::path_from_utf8(path), size, ec);
    EXPECT_FALSE(ec) << ec.message();
    return path;
  }
};

TEST_F(BoundedInput, HeaderClaimsBeyondMainMemoryAreDamageNotAllocations) {
  const tl::test::DiscLayout layout = tl::test::layout_disc(tl::test::small_disc());

  Bytes fst_claim = small_image();
  gc::store_be32(&fst_claim[0x428], kHugeClaim);

  Bytes dol_claim = small_image();
  uint8_t* dol = &dol_claim[layout.dol_offset];
  gc::store_be32(dol + 0x1C + 4 * 10, 0x100);       // data section 10: file offset,
  gc::store_be32(dol + 0x64 + 4 * 10, 0x80000000);  // address
  gc::store_be32(dol + 0xAC + 4 * 10, kHugeClaim);  // and a size far beyond RAM

  Bytes apploader_claim = small_image();
  gc::store_be32(&apploader_claim[0x2440 + 0x14], kHugeClaim);

  // A table that is valid in shape: 200,000 entries below one folder whose
  // name is 4,000 bytes long, in a GCZ file of some tens of KiB.
  Bytes long_paths = small_image();
  replace_fst(long_paths, fst_under_one_folder(200000, 4000));
  const Bytes long_paths_gcz = tl::test::gcz_bytes(long_paths, {0x8000, 9, {}});
  EXPECT_LT(long_paths_gcz.size(), 200 * 1024u);

  // A GCZ header claiming 67 GB in 1,000 stored blocks of 64 MiB that are all
  // empty, and one claiming exactly 16 GiB (accepted; then no disc magic).
  auto stored_empty_gcz = [](uint64_t data_size, uint32_t block_size, uint32_t blocks) {
    Bytes gcz(0x20 + size_t{12} * blocks);
    gc::store_le32(&gcz[0], 0xB10BC001u);
    gc::store_le64(&gcz[0x10], data_size);
    gc::store_le32(&gcz[0x18], block_size);
    gc::store_le32(&gcz[0x1C], blocks);
    for (uint32_t i = 0; i < blocks; ++i) gc::store_le64(&gcz[0x20 + size_t{8} * i], uint64_t{1} << 63);
    return gcz;
  };

  const std::string dol_image = ciso("dol.ciso", dol_claim);
  const std::string apploader_image = ciso("apploader.ciso", apploader_claim);
  const std::string out = dir.file("out");
  const std::string empty_list = put("empty list.txt", {});
  const struct {
    const char* what;
    std::vector<std::string> args;
    int code;
    std::string err;
    std::string out;  // the first bytes of standard output
  } cases[] = {
      {"FST of 1.3 GB in absent CISO blocks", {"info", ciso("fst.ciso", fst_claim)}, 1,
       "error: File system table is corrupt.\n", ""},
      {"main.dol of 1.3 GB, verify", {"verify", dol_image, empty_list}, 1, "\n",
       "status : Not a valid disc\nid     : GQXE7W\ntitle  : Gallant Gus: Far Quest\nsha1   : \n"
       "main.dol is damaged: DOL is smaller than its header\n"},
      {"main.dol of 1.3 GB, extract", {"extract", dol_image, out}, 1,
       "\nerror: Failed to read system area of the disc.\n", ""},
      {"apploader of 1.3 GB, extract", {"extract", apploader_image, out}, 1,
       "\nerror: Failed to read system area of the disc.\n", ""},
      {"200,000 paths below a 4,000-byte folder name", {"info", put("paths.gcz", long_paths_gcz)}, 1,
       "error: File system table is corrupt.\n", ""},
      {"GCZ claiming 67 GB", {"verify", put("huge.gcz", stored_empty_gcz(67000000000ull, 0x4000000, 1000)), empty_list}, 1,
       "\n", "status : Not a valid disc\nid     : \ntitle  : \nsha1   : \nGCZ header is invalid.\n"},
      {"GCZ claiming 16 GiB", {"info", put("16g.gcz", stored_empty_gcz(uint64_t{16} << 30, 0x100000, 16384))}, 1,
       "error: Not a GameCube disc image (missing disc magic).\n", ""},
      {"DOL file of 1 GiB", {"dol", sparse("big.dol", uint64_t{1} << 30)}, 1,
       "error: DOL is smaller than its header\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome o = run(c.args);
    EXPECT_EQ(o.code, c.code);
    EXPECT_EQ(o.err, c.err);
    EXPECT_EQ(o.out, c.out);
    EXPECT_LT(o.peak, kPeakBound);
  }
  // A refused system part leaves nothing behind in sys/.
  EXPECT_TRUE(fs::is_empty(platform::path_from_utf8(out + "/sys")));
}

TEST_F(BoundedInput, OversizedListsReadAsMissingOnes) {
  const Bytes bytes = small_image();
  const std::string image = put("disc.iso", bytes);
  gc::Sha1 sha;
  sha.update(bytes.data(), bytes.size());
  const std::string report = "status : Recognized (unverified dump)\nid     : GQXE7W\ntitle  : Gallant Gus: Far Quest\n"
                             "sha1   : " + gc::to_hex(sha.finish()) + "\n" + kUnverified + "\n";

  std::vector<std::string> huge_lists = {sparse("huge list.txt", uint64_t{1} << 30)};
  // A device that never ends, where the system has one.
  if (fs::exists("/dev/zero")) huge_lists.push_back("/dev/zero");
  for (const std::string& list : huge_lists) {
    SCOPED_TRACE(list);
    const Outcome o = run({"verify", image, list});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, report);
    EXPECT_LT(o.peak, kPeakBound);
  }
  if (fs::exists("/dev/zero")) {
    const Outcome o = run({"dol", "/dev/zero"});
    EXPECT_EQ(o.err, "error: DOL is smaller than its header\n");
    EXPECT_LT(o.peak, kPeakBound);
  }
}

// The budget of the file list is far above what a real disc needs: 50,000
// entries below a folder with a 200-byte name still open and list in full.
TEST_F(BoundedInput, LargeRealisticTablesStillOpen) {
  Bytes image = small_image();
  replace_fst(image, fst_under_one_folder(50000, 200));
  const Outcome o = run({"info", put("many.iso", image)});
  ASSERT_EQ(o.code, 0) << o.err;
  const std::string folder(200, 'A');
  std::string listing = "50000 files, 0 bytes\n  d          0  " + folder + "\n";
  for (int i = 0; i < 50000; ++i) listing += "  f          0  " + folder + "/f\n";
  size_t header_end = 0;
  for (int line = 0; line < 3; ++line) header_end = o.out.find('\n', header_end) + 1;
  EXPECT_EQ(o.out.substr(header_end), listing);
  EXPECT_LT(o.peak, kPeakBound);
}

}  // namespace
