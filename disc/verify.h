// Identification of the game from its disc header and verification of a dump
// against the known-dumps list by the SHA-1 of the whole image.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "disc/blob.h"
#include "disc/disc_image.h"

namespace gc {

struct KnownDump {
  std::string id;
  std::string sha1;  // 40 characters, lower case
  std::string label;
};

enum class VerifyStatus : int {
  NotValid = 0,
  WrongGame = 1,
  Unverified = 2,
  Verified = 3,
};

struct VerifyResult {
  VerifyStatus status = VerifyStatus::NotValid;
  std::string message;
  DiscHeader header;
  std::string sha1;
  std::string label;
  std::string format;
  bool dol_ok = false;
};

// Lines of "id|sha1|label"; blank lines, "#" comments and lines whose digest
// is not 40 characters long are skipped.
std::vector<KnownDump> parse_known_dumps(std::string_view text);
// The list in the file at `path`; false when it cannot be read, with `error`
// empty when nothing is there, else saying why ("not a regular file: PATH",
// "cannot read PATH (reason)", "PATH is larger than 8388608 bytes").
bool read_known_dumps(const std::string& path, std::vector<KnownDump>& dumps, std::string& error);
// A file that cannot be opened, or that is too large to be a list (over
// 8 MiB), gives an empty list.
std::vector<KnownDump> load_known_dumps(const std::string& path);

bool is_target_game(const DiscHeader& header);
VerifyResult verify_disc(const std::string& path, const std::vector<KnownDump>& known, const ProgressFn& progress);
std::string status_name(VerifyStatus status);

}  // namespace gc
