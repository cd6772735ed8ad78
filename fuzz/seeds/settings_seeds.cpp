// Seeds for the fuzzers of the two settings files the launcher reads at
// start: kit.ini (kit_ini_fuzz) and launcher.ini (launcher_ini_fuzz).
#include <string>

#include "fuzz/seeds/seeds.h"

namespace {

// Copies each character of `text` into a byte vector; nothing is added at the end, so a seed holds
// exactly the characters written below.
std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A well-formed kit.ini that sets each key it lists. It has a comment line, spaces around '=', and
// several keys left empty.
const char* const kKit =
    "# a kit\n"
    "recomp = kit:dolxlate\n"
    "symbols =\n"
    "toolchain_dir = kit:toolchain\n"
    "toolchain_name = system C++ compiler\n"
    "toolchain_size_mb = 0\n"
    "toolchain_url =\n"
    "toolchain_sha256 =\n"
    "toolchain_skip = a/b c\n"
    "compiler = /usr/bin/c++\n"
    "compiler_flags =\n"
    "cxxflags = -std=c++20 -O2 -fwrapv -w -I kit:runtime/include\n"
    "link = {objs} kit:runtime/lib/libggfq_main.a -lpthread -static\n";

}  // namespace

TL_FUZZ_SEEDS(kit_ini_fuzz) {
  add("platform", bytes_of(kKit));
  // CRLF line ends, no spaces around '=', a URL with a query and a fragment, a 64-character digest
  // and a nonzero size.
  add("crlf_and_download",
      bytes_of("recomp=kit:dolxlate\r\ntoolchain_dir=kit:tc/\r\ntoolchain_url=https://example.invalid/a.zip?x#y\r\n"
               "toolchain_sha256=" + std::string(64, 'a') + "\r\ntoolchain_size_mb=160\r\n"
               "compiler=bin/clang++\r\nlink={objs} -o\r\n"));
  // A toolchain folder that climbs out with "..", and a link line where {objs} appears twice, once
  // run into other text.
  add("escapes", bytes_of("recomp=kit:x\ntoolchain_dir=kit:../outside\ncompiler=c\nlink=a {objs} {objs}x\n"));
  // A UTF-8 byte order mark before the first key, a value that itself holds '=', an empty key, and
  // a line with no '=' at all.
  add("bom_and_equals", bytes_of("\xEF\xBB\xBFrecomp = a = b\n = x\nlink\n"));
}

TL_FUZZ_SEEDS(launcher_ini_fuzz) {
  // A launcher.ini as a save writes it: a path with spaces, a 40-digit hex digest and 0/1 flags.
  add("saved",
      bytes_of("rom_path=/home/gus/discs/Gallant Gus.rvz\nrom_sha1=0123456789abcdef0123456789abcdef01234567\n"
               "game_id=GQXE7W\ninstalled=1\nclose_on_launch=0\nfullscreen=1\n"));
  // CRLF ends, a path with backslashes, a flag written "yes" instead of 0/1, and a last line with
  // no newline.
  add("crlf_no_final_newline", bytes_of("rom_path=C:\\Games\\gus.iso\r\ninstalled=1\r\nfullscreen=yes"));
  // An empty key and value, a blank line, a key with no '=', a value that begins with '=', and a
  // lone CR inside a value.
  add("odd_lines", bytes_of("=\n\nrom_path\nrom_path==x\ngame_id=a\rb\n"));
}
