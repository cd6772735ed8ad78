// Known-dumps list, game recognition, image hashing and verification.
#include "disc/verify.h"

#include <algorithm>

#include "disc/dol.h"
#include "platform/platform.h"

namespace gc {
namespace {

// A list of a few hundred known dumps is some tens of KiB; anything beyond
// this is no list at all and reads as a missing one.
constexpr uint64_t kMaxKnownDumpsSize = 8u << 20;

// Only the four ASCII whitespace characters count; other control bytes and non-ASCII bytes are
// kept.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Works on a view without copying, so the result points into the caller's text and must not
// outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Maps only 'A' to 'Z' and ignores the locale, so bytes of any UTF-8 title pass through unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), ascii_lower);
  return out;
}

}  // namespace

// Lines end at '\n'; each is trimmed, so CRLF files work because '\r' counts as space. Fields
// split at the first two '|' only, so a third '|' stays inside the label, and missing fields
// become empty. Only the digest is lowercased, and only its length is checked, not its characters.
// Example: " GQXE7W | ABCD…(40 chars) | USA " gives id "GQXE7W", the digest in lower case and
// label "USA".
std::vector<KnownDump> parse_known_dumps(std::string_view text) {
  std::vector<KnownDump> dumps;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trim(text.substr(0, end));
    // With no newline left, the rest is the last line and the loop ends after it.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;

    std::string_view fields[3];
    size_t first = line.find('|');
    fields[0] = line.substr(0, first);
    if (first != std::string_view::npos) {
      std::string_view rest = line.substr(first + 1);
      size_t second = rest.find('|');
      fields[1] = rest.substr(0, second);
      if (second != std::string_view::npos) fields[2] = rest.substr(second + 1);
    }
    KnownDump dump{std::string(trim(fields[0])), lower(trim(fields[1])), std::string(trim(fields[2]))};
    // The length is counted after trimming; lines with a shorter or longer digest are dropped
    // silently, duplicates are kept.
    if (dump.sha1.size() == 40) dumps.push_back(std::move(dump));
  }
  return dumps;
}

// Both outputs are cleared first, so on failure `dumps` is empty and `error` holds only what
// read_regular_file wrote.
bool read_known_dumps(const std::string& path, std::vector<KnownDump>& dumps, std::string& error) {
  std::string text;
  error.clear();
  dumps.clear();
  if (!platform::read_regular_file(path, kMaxKnownDumpsSize, text, error)) return false;
  dumps = parse_known_dumps(text);
  return true;
}

// Ignores both the result and the error, so an unreadable file and a file with no valid lines look
// the same: an empty list.
std::vector<KnownDump> load_known_dumps(const std::string& path) {
  std::vector<KnownDump> dumps;
  std::string error;
  read_known_dumps(path, dumps, error);
  return dumps;
}

bool is_target_game(const DiscHeader& header) {
  if (header.id == "GQXE7W") return true;
  // Besides the exact id, any six-character id starting with 'G' matches when the title contains
  // the name in any ASCII case.
  return header.id.size() == 6 && header.id[0] == 'G' && lower(header.title).find("gallant gus") != std::string::npos;
}

// Steps run in a fixed order: open, game check, main.dol parse, whole-image hash, list lookup.
// Each failure returns early; apart from WrongGame the status stays NotValid, so NotValid also
// covers a damaged main.dol, a read error and a cancel.
VerifyResult verify_disc(const std::string& path, const std::vector<KnownDump>& known, const ProgressFn& progress) {
  VerifyResult result;
  std::string error;
  std::unique_ptr<DiscImage> disc = open_disc(path, error);
  if (!disc) {
    result.message = error;
    return result;
  }
  result.header = disc->header;
  result.format = disc->reader->describe();

  const std::string& id = disc->header.id;
  // An id present in the known list is accepted even when is_target_game would reject the header.
  bool listed = std::any_of(known.begin(), known.end(), [&](const KnownDump& dump) { return dump.id == id; });
  if (!listed && !is_target_game(disc->header)) {
    result.status = VerifyStatus::WrongGame;
    result.message = "This disc is \"" + disc->header.title + "\" (" + id + "), not Gallant Gus: Far Quest.";
    return result;
  }

  std::string dol_error;
  {
    DolImage dol;  // released before hashing
    result.dol_ok = parse_dol(disc->read_dol_bytes(), dol, dol_error);
  }
  if (!result.dol_ok) {
    result.message = "main.dol is damaged: " + dol_error;
    return result;
  }

  // Track cancellation ourselves so that a stale reader error cannot turn a
  // cancel into a read error (or the other way round).
  bool cancelled = false;
  ProgressFn track;
  if (progress) {
    // Captures `cancelled` and `progress` by reference; safe only because `track` is used solely
    // inside hash_image below. Without a progress callback `track` stays empty and `cancelled`
    // stays false.
    track = [&](uint64_t done, uint64_t total) {
      cancelled = !progress(done, total);
      return !cancelled;
    };
  }
  result.sha1 = disc->hash_image(track);
  // An empty digest is how hash_image reports failure; the message then depends only on the flag
  // set by `track`.
  if (result.sha1.empty()) {
    result.message = cancelled ? "Cancelled while hashing." : "Read error while hashing: " + disc->reader->error;
    return result;
  }

  // Exact string comparison; listed digests were lowercased by parse_known_dumps.
  auto match = std::find_if(known.begin(), known.end(), [&](const KnownDump& dump) { return dump.sha1 == result.sha1; });
  if (match != known.end()) {
    result.status = VerifyStatus::Verified;
    result.label = match->label;
    result.message = "Verified: " + match->label;
    return result;
  }
  result.status = VerifyStatus::Unverified;
  result.message =
      "Gallant Gus: Far Quest detected, but this dump's checksum is not in the known list. It may be a different "
      "revision, trimmed, or modified.";
  BlobFormat format = disc->reader->format();
  // The note is added only for the two formats named; the status stays Unverified either way.
  if (format == BlobFormat::Ciso || format == BlobFormat::Gcz)
    result.message += " (CISO/GCZ files are often scrubbed, which changes the checksum but not the game.)";
  return result;
}

std::string status_name(VerifyStatus status) {
  switch (status) {
    case VerifyStatus::NotValid: return "Not a valid disc";
    case VerifyStatus::WrongGame: return "Wrong game";
    case VerifyStatus::Unverified: return "Recognized (unverified dump)";
    case VerifyStatus::Verified: return "Verified";
  }
  // Reached only for a value outside the four enumerators, such as one cast from an int.
  return "?";
}

}  // namespace gc
