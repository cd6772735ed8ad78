// Seeds for zip_fuzz: small archives as a toolchain zip holds them (a top
// folder, stored and Deflate entries, an executable, a link to a file inside),
// written here field by field.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/seeds/seeds.h"
#include "tests/support/ref/deflate_ref.h"

namespace {

// One archive member. A nonzero `unix_mode` marks the entry as made on Unix and puts the mode into
// its external attributes.
struct Entry {
  std::string name;
  std::string data;
  bool deflate = false;
  uint32_t unix_mode = 0;  // 0: made on DOS, no mode
};

// Little-endian, low byte first: 0x0201 is written as 01 02.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
// Low half first, so 0x04034b50 comes out as 50 4b 03 04.
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Each entry's local header and data go to `out` while its central record builds up in `central`.
// The central directory and end record follow all the data.
std::vector<uint8_t> zip_of(const std::vector<Entry>& entries) {
  std::vector<uint8_t> out, central;
  for (const Entry& e : entries) {
    const auto* raw = reinterpret_cast<const uint8_t*>(e.data.data());
    std::vector<uint8_t> stored(raw, raw + e.data.size());
    // Raw Deflate, with no zlib header or trailer, as zip method 8 stores it.
    std::vector<uint8_t> body =
        e.deflate ? tl::test::zlib_deflate(stored, 6, tl::test::DeflateWrapper::Raw) : stored;
    // The CRC and the uncompressed size are taken from the original bytes, and the compressed size
    // from `body`.
    const uint32_t crc = uint32_t(crc32(0, raw, uInt(e.data.size())));
    // Where this local header starts; the central record points back here.
    const uint32_t offset = uint32_t(out.size());
    const uint16_t method = e.deflate ? 8 : 0;
    put32(out, 0x04034b50);
    put16(out, 20);
    put16(out, 0);
    put16(out, method);
    // Modification time and date, both zero.
    put32(out, 0);
    put32(out, crc);
    put32(out, uint32_t(body.size()));
    put32(out, uint32_t(e.data.size()));
    put16(out, uint16_t(e.name.size()));
    put16(out, 0);
    out.insert(out.end(), e.name.begin(), e.name.end());
    out.insert(out.end(), body.begin(), body.end());

    put32(central, 0x02014b50);
    // Version made by: host 3 in the high byte when a mode is set, otherwise host 0 with no mode.
    put16(central, e.unix_mode ? (3 << 8) | 20 : 20);
    put16(central, 20);
    put16(central, 0);
    put16(central, method);
    put32(central, 0);
    put32(central, crc);
    put32(central, uint32_t(body.size()));
    put32(central, uint32_t(e.data.size()));
    put16(central, uint16_t(e.name.size()));
    // Extra field length, comment length, starting disk and internal attributes, all zero.
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put16(central, 0);
    put32(central, e.unix_mode << 16);
    put32(central, offset);
    central.insert(central.end(), e.name.begin(), e.name.end());
  }
  // The central directory starts right after the last entry's data.
  const uint32_t directory = uint32_t(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put32(out, 0x06054b50);
  put16(out, 0);
  put16(out, 0);
  // Entries on this disk and in total, cut to 16 bits.
  put16(out, uint16_t(entries.size()));
  put16(out, uint16_t(entries.size()));
  put32(out, uint32_t(central.size()));
  put32(out, directory);
  put16(out, 0);
  return out;
}

}  // namespace

TL_FUZZ_SEEDS(zip_fuzz) {
  std::string text;
  // Forty near-identical lines, so the Deflate entry below comes out far smaller than its text.
  for (int i = 0; i < 40; i++) text += "int main() { return " + std::to_string(i) + "; }\n";
  // A top folder (trailing slash), an executable, a link (mode 0120777) whose data "clang" is its
  // target, a Deflate header file, and a backslash name with no mode.
  add("toolchain", zip_of({{"tc/", "", false, 040755},
                           {"tc/bin/clang", "#!/bin/sh\necho clang\n", false, 0100755},
                           {"tc/bin/clang++", "clang", false, 0120777},
                           {"tc/include/a.h", text, true, 0100644},
                           {"tc\\share\\readme.txt", "windows names", true}}));
  add("one_stored", zip_of({{"a.txt", "hello", false}}));
  // Only the 22-byte end record, with both counts and the directory offset zero.
  add("empty", zip_of({}));
}
