// The disc image reader interface. Every container (plain, CISO, GCZ, WIA, RVZ)
// presents the image as the flat uncompressed disc through gc::BlobReader;
// readers are only created by open_blob.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace gc {

enum class BlobFormat : int {
  Unknown = 0,
  Iso = 1,
  Ciso = 2,
  Gcz = 3,
  Wia = 4,
  Rvz = 5,
  Wbfs = 6,
};

// Progress and cancel callback of every long disc operation: (done, total);
// returning false asks the operation to stop. An empty callback is never called.
using ProgressFn = std::function<bool(uint64_t done, uint64_t total)>;

class BlobReader {
 public:
  virtual ~BlobReader() = default;
  virtual BlobFormat format() const = 0;
  virtual uint64_t size() const = 0;
  virtual bool read(uint64_t offset, void* buffer, uint64_t length) = 0;
  virtual std::string describe() const = 0;

  std::string error;  // last failure of this reader; empty until a read fails
};

// The open file a reader keeps, with its size learned once at open time.
struct FileHandle {
  FileHandle() = default;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { close(); }

  void close() {
    if (file) std::fclose(file);
    file = nullptr;
    size = 0;
  }
  // Positioned read of exactly `length` bytes (64-bit offsets).
  bool read_at(uint64_t offset, void* buffer, uint64_t length);

  std::FILE* file = nullptr;
  uint64_t size = 0;
};

std::unique_ptr<BlobReader> open_blob(const std::string& path, std::string& error);
BlobFormat detect_format(const std::string& path);
std::string format_name(BlobFormat format);
std::string size_text(uint64_t bytes);
// Opens a regular file for reading into `handle`. On failure `error` (when
// given) says why, naming the file: "Could not open file: PATH", or "not a
// regular file: PATH" for a folder, FIFO or device.
bool open_file(const std::string& path, FileHandle& handle, std::string* error = nullptr);

}  // namespace gc
