// Known-dumps list parsing on arbitrary text: every kept entry must have a
// 40-character lower-case-folded digest and trimmed fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "disc/verify.h"

namespace {

// An empty field counts as trimmed; otherwise neither end may be a space, tab, CR or LF.
bool trimmed(const std::string& field) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  return field.empty() || (!space(field.front()) && !space(field.back()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes are viewed in place, and any NUL bytes stay part of the text.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const gc::KnownDump& dump : gc::parse_known_dumps(text)) {
    if (dump.sha1.size() != 40) std::abort();
    for (char c : dump.sha1) {
      // Only upper-case letters trap here; other non-hex characters pass this check.
      if (c >= 'A' && c <= 'Z') std::abort();
    }
    if (!trimmed(dump.id) || !trimmed(dump.sha1) || !trimmed(dump.label)) std::abort();
    // The label is not checked for bars, so it may contain them.
    if (dump.id.find('|') != std::string::npos || dump.sha1.find('|') != std::string::npos) std::abort();
    if (dump.id.find('\n') != std::string::npos || dump.label.find('\n') != std::string::npos) std::abort();
  }
  return 0;
}
