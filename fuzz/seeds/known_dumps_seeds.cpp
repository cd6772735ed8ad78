// Seeds for load_known_dumps_fuzz: well-formed lists and the awkward lines.
#include <string>

#include "fuzz/seeds/seeds.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

TL_FUZZ_SEEDS(load_known_dumps_fuzz) {
  // 40 characters mixing lower- and upper-case hex, so kept entries show whether upper case is
  // folded.
  const std::string digest = "0123456789abcdef0123456789ABCDEF01234567";
  add("plain", bytes_of("GQXE7W|" + digest + "|Retail 1.0\n"));
  add("comments_and_blanks", bytes_of("# known good dumps\n\n   \n\t# indented\nGQXP7W | " + digest + " | PAL\r\n"));
  add("label_with_bars", bytes_of("GQXJ7W|" + digest + "|Disc | 1 | JP\n"));
  // A 3-character digest, a 41-character digest, and a line with an empty id and no label.
  add("bad_lengths", bytes_of("GQXE7W|abc|short\nGQXE7W|" + digest + "0|long\n|" + digest + "\n"));
  // The last line lacks both the newline and the label field.
  add("no_final_newline", bytes_of("GQXE7W|" + digest));
}
