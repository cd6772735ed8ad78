// Command frame of discutil and its four commands: info, verify, extract, dol.
#include "tools/discutil/commands.h"

#include <memory>

#include "disc/disc_image.h"
#include "disc/dol.h"
#include "disc/extract.h"
#include "disc/verify.h"
#include "platform/path_text.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "tl_version.h"

namespace {

// Printed on standard error for too few arguments, for extract without a folder, and for an
// unknown command once the image has opened.
constexpr char kUsage[] = "usage: discutil info|verify|extract|dol <file> [args]\n";

// Returns 2, the exit code for a malformed command line, so callers return it directly.
int usage(std::FILE* err) {
  std::fputs(kUsage, err);
  return 2;
}

// Truncates toward zero: 2 of 3 gives 66.
int percent(uint64_t done, uint64_t total) { return static_cast<int>(done * 100 / total); }

// Prints the header and format, then totals and lists the disc's file table; always returns 0.
int run_info(const gc::DiscImage& disc, std::FILE* out) {
  const gc::DiscHeader& h = disc.header;
  std::fprintf(out, "id %s  disc %d  rev %d  title \"%s\"\n", h.id.c_str(), h.disc_number, h.revision,
               h.title.c_str());
  std::fprintf(out, "format %s\n", disc.reader->describe().c_str());
  std::fprintf(out, "dol @%08X  fst @%08X (%u bytes)  image %llu bytes\n", h.dol_offset, h.fst_offset, h.fst_size,
               static_cast<unsigned long long>(disc.image_size));
  size_t file_count = 0;
  unsigned long long file_bytes = 0;
  // Directories are skipped, so the count and byte total cover file entries only.
  for (const gc::FileEntry& entry : disc.files) {
    if (entry.is_dir) continue;
    ++file_count;
    file_bytes += entry.size;
  }
  std::fprintf(out, "%zu files, %llu bytes\n", file_count, file_bytes);
  // The listing, unlike the totals, includes directories, marked "d" against "f" for files.
  for (const gc::FileEntry& entry : disc.files)
    std::fprintf(out, "  %s %10u  %s\n", entry.is_dir ? "d" : "f", entry.size, entry.path.c_str());
  return 0;
}

// A relative name, so the first lookup resolves against the current working folder.
constexpr char kKnownDumps[] = "known_dumps.txt";

// Why a list could not be read, for a note on standard error.
std::string unread_reason(const std::string& shown, const std::string& error) {
  // Falls back to "no " plus `shown` when read_known_dumps left no error text; for example,
  // "known_dumps.txt in the current folder" becomes "no known_dumps.txt in the current folder".
  return error.empty() ? "no " + shown : error;
}

// The known dumps: from `list` when one is given; else known_dumps.txt in the
// current folder, then the one next to the program. A list that cannot be
// read is said on standard error (a verified dump would otherwise read as
// unknown without a word).
std::vector<gc::KnownDump> known_dumps(const std::string* list, const std::string& program_dir, std::FILE* err) {
  auto note = [err](const std::string& text) {
    // The whole note goes through display_path, so non-UTF-8 bytes in the paths it contains are
    // escaped.
    std::fprintf(err, "note: %s\n", platform::display_path(text).c_str());
  };
  std::vector<gc::KnownDump> known;
  std::string error;
  // An explicit list has no fallback: if it cannot be read, the result is whatever
  // read_known_dumps left in `known`.
  if (list != nullptr) {
    if (!gc::read_known_dumps(*list, known, error)) note(unread_reason(*list, error) + "; no dump is known");
    return known;
  }
  if (gc::read_known_dumps(kKnownDumps, known, error)) return known;
  // The first reason is captured before the second read reuses `error`.
  const std::string here = unread_reason(std::string(kKnownDumps) + " in the current folder", error);
  const std::string beside = program_dir + "/" + kKnownDumps;
  if (gc::read_known_dumps(beside, known, error)) {
    // A note appears even on success, so the user sees that the list next to the program was used.
    note(here + "; using " + beside);
  } else {
    note(here + ", and " + unread_reason(beside, error) + "; no dump is known");
  }
  return known;
}

int run_verify(const std::string& image, const std::vector<gc::KnownDump>& known, std::FILE* out, std::FILE* err) {
  // The callback always returns true, so hashing runs to the end; "\r" rewrites the progress line
  // in place, and the newline afterwards ends it.
  gc::VerifyResult result = gc::verify_disc(image, known, [err](uint64_t done, uint64_t total) {
    std::fprintf(err, "\rhashing %3d%%", percent(done, total));
    return true;
  });
  std::fputc('\n', err);
  std::fprintf(out, "status : %s\nid     : %s\ntitle  : %s\nsha1   : %s\n%s\n", gc::status_name(result.status).c_str(),
               result.header.id.c_str(), result.header.title.c_str(), result.sha1.c_str(),
               platform::display_path(result.message).c_str());
  // Exit code 0 only for the Unverified and Verified statuses; every other status gives 1.
  return result.status == gc::VerifyStatus::Unverified || result.status == gc::VerifyStatus::Verified ? 0 : 1;
}

int run_extract(gc::DiscImage& disc, const std::string& folder, std::FILE* err) {
  std::string error;
  bool ok = gc::extract_disc(disc, folder, error, [err](uint64_t done, uint64_t total) {
    // Progress is printed only when total is non-zero, which keeps percent from dividing by zero.
    if (total != 0) std::fprintf(err, "\rextracting %3d%%", percent(done, total));
    return true;
  });
  std::fputc('\n', err);
  if (ok) return 0;
  std::fprintf(err, "error: %s\n", platform::display_path(error).c_str());
  return 1;
}

int run_dol(const std::string& path, std::FILE* out, std::FILE* err) {
  gc::DolImage dol;
  std::string error;
  // The file's bytes are read with gc::kRamSize passed as the read limit; a parse error is printed
  // and gives exit code 1.
  if (!gc::parse_dol(platform::read_whole_file(path, gc::kRamSize), dol, error)) {
    std::fprintf(err, "error: %s\n", platform::display_path(error).c_str());
    return 1;
  }
  std::fprintf(out, "entry %08X  bss %08X+%X\n", dol.entry, dol.bss_address, dol.bss_size);
  for (const gc::DolSection& s : dol.sections)
    std::fprintf(out, "  %c%-2d  file %08X  addr %08X  size %08X\n", s.is_text ? 'T' : 'D', static_cast<int>(s.index),
                 s.file_offset, s.address, s.size);
  return 0;
}

}  // namespace

int run_discutil(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  // Takes the program's own folder from platform::exe_dir; the four-argument form lets a caller
  // supply a different one.
  return run_discutil(args, out, err, platform::exe_dir());
}

int run_discutil(const std::vector<std::string>& args, std::FILE* out, std::FILE* err, const std::string& program_dir) {
  // Checked before the argument count, so "discutil --version" works with just two arguments.
  if (args.size() >= 2 && args[1] == "--version") {
    std::fputs("discutil (" TL_PRODUCT_NAME ") " TL_VERSION "\n", out);
    return 0;
  }
  if (args.size() < 3) return usage(err);
  const std::string& command = args[1];
  const std::string& file = args[2];

  // Verify and dol work from the path and do not open it as a disc; verify's optional fourth
  // argument names the dump list.
  if (command == "verify") {
    return run_verify(file, known_dumps(args.size() > 3 ? &args[3] : nullptr, program_dir, err), out, err);
  }
  if (command == "dol") return run_dol(file, out, err);

  // Every other command needs the disc, so a bad image is reported before an
  // unknown command is.
  std::string error;
  std::unique_ptr<gc::DiscImage> disc = gc::open_disc(file, error);
  if (!disc) {
    std::fprintf(err, "error: %s\n", platform::display_path(error).c_str());
    return 1;
  }
  if (command == "extract") {
    // Extract also needs the destination folder as its fourth argument.
    if (args.size() < 4) return usage(err);
    return run_extract(*disc, args[3], err);
  }
  if (command == "info") return run_info(*disc, out);
  return usage(err);
}
