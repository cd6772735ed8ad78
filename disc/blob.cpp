/*
 * Opens disc image files, names their container format from the magic numbers in the first 32
 * bytes, and hands the path to that format's reader. open_blob calls detect_format, which opens
 * the file through open_file and reads its head with FileHandle::read_at; the chosen reader then
 * opens the path again itself. Failures come back as text for the user.
 */
#include "disc/blob.h"

#include "disc/blob_readers.h"
#include "disc/bytes.h"
#include "platform/path_text.h"
#include "platform/platform.h"

namespace gc {

bool FileHandle::read_at(uint64_t offset, void* buffer, uint64_t length) {
  // The offset is checked first, so size - offset cannot wrap, and comparing length against it
  // avoids overflowing offset + length.
  if (!file || offset > size || length > size - offset) return false;
  if (length == 0) return true;
  if (!platform::seek(file, offset)) return false;
  return std::fread(buffer, 1, length, file) == length;
}

std::string open_failure_text(const std::string& path, bool not_regular) {
  const std::string shown = platform::display_path(path);
  return not_regular ? "not a regular file: " + shown : "Could not open file: " + shown;
}

bool open_file(const std::string& path, FileHandle& handle, std::string* error) {
  handle.close();
  // Only a regular file is an image: a folder, a FIFO or a device is refused
  // at once, without waiting for a FIFO's writer.
  std::error_code open_error;
  std::FILE* f = platform::open_regular_file(path, "rb", open_error);
  uint64_t size = 0;
  // The size comes from seeking to the end; a file whose end or position cannot be read is closed
  // and treated as not opened.
  if (f && (!platform::seek_end(f) || !platform::tell(f, size))) {
    std::fclose(f);
    f = nullptr;
  }
  if (!f) {
    // An invalid_argument from open_regular_file is taken to mean the path exists but is not a
    // regular file, so it gets its own message.
    if (error) *error = open_failure_text(path, open_error == std::errc::invalid_argument);
    return false;
  }
  handle.file = f;
  handle.size = size;
  return true;
}

BlobFormat detect_format(const std::string& path) {
  FileHandle handle;
  // A file under 32 bytes cannot hold the ISO magic at 0x1C, so it is Unknown at once.
  if (!open_file(path, handle) || handle.size < 32) return BlobFormat::Unknown;
  uint8_t head[32];
  if (!handle.read_at(0, head, sizeof head)) return BlobFormat::Unknown;

  const uint32_t sig = load_be32(head);
  if (sig == 0x57494101u) return BlobFormat::Wia;   // "WIA\1"
  if (sig == 0x52565A01u) return BlobFormat::Rvz;   // "RVZ\1"
  if (sig == 0x4349534Fu) return BlobFormat::Ciso;  // "CISO"
  if (sig == 0x57424653u) return BlobFormat::Wbfs;  // "WBFS"
  // GCZ's magic is compared little-endian, unlike every other check here.
  if (load_le32(head) == 0xB10BC001u) return BlobFormat::Gcz;
  if (load_be32(head + 0x1C) == 0xC2339F3Du) return BlobFormat::Iso;
  return BlobFormat::Unknown;
}

std::string format_name(BlobFormat format) {
  switch (format) {
    case BlobFormat::Iso: return "ISO";
    case BlobFormat::Ciso: return "CISO";
    case BlobFormat::Gcz: return "GCZ";
    case BlobFormat::Wia: return "WIA";
    case BlobFormat::Rvz: return "RVZ";
    case BlobFormat::Wbfs: return "WBFS";
    default: return "unknown";
  }
}

std::string size_text(uint64_t bytes) {
  constexpr uint64_t mib = 1024 * 1024;
  // Only whole mebibytes print as MiB: 1572864 bytes prints as 1536 KiB, and anything under 1024
  // bytes prints as 0 KiB.
  if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
  return std::to_string(bytes / 1024) + " KiB";
}

std::unique_ptr<BlobReader> open_blob(const std::string& path, std::string& error) {
  std::string message;
  std::unique_ptr<BlobReader> reader;
  switch (detect_format(path)) {
    case BlobFormat::Iso: reader = open_plain_blob(path, message); break;
    case BlobFormat::Ciso: reader = open_ciso_blob(path, message); break;
    case BlobFormat::Gcz: reader = open_gcz_blob(path, message); break;
    case BlobFormat::Wia: reader = open_wia_blob(path, false, message); break;
    case BlobFormat::Rvz: reader = open_wia_blob(path, true, message); break;
    case BlobFormat::Wbfs:
      message = "WBFS images are for Wii games. Use the GameCube disc as .iso, .rvz, .wia, .gcz or .ciso.";
      break;
    case BlobFormat::Unknown: {
      FileHandle probe;
      // Opening the file again keeps open_file's message for a path that cannot be opened, and
      // reports an unrecognized format only when the file does open.
      if (open_file(path, probe, &message)) message = "Not a GameCube disc image (unrecognized format).";
      break;
    }
  }
  if (!reader) error = message;
  return reader;
}

}  // namespace gc
