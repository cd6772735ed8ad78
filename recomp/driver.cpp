// Phases of one dolxlate run and every console line it prints.
#include "recomp/driver.h"

#include <algorithm>
#include <utility>

#include "disc/blob.h"
#include "disc/disc_image.h"
#include "disc/dol.h"
#include "platform/platform.h"
#include "recomp/analysis.h"
#include "recomp/output.h"
#include "recomp/stats.h"

namespace recomp {

namespace {

constexpr const char* kUsage =
    "usage: dolxlate <main.dol|game.iso> <out_dir> [--map file] [--no-comments] [--no-data-scan]\n";
// The summary lists at most this many unimplemented keys, the most frequent first.
constexpr size_t kListedKeys = 15;

void print_summary(const RecompStats& stats, const Options& options, std::FILE* out) {
  // A run with no instructions reports 0% and avoids dividing by zero; 50 unimplemented of 2000
  // prints 2.50%.
  double percent = stats.instruction_count
                       ? 100.0 * double(stats.unimplemented_count) / double(stats.instruction_count)
                       : 0.0;
  std::fprintf(out, "translated %llu instructions, %llu unimplemented (%.2f%%)\n",
               static_cast<unsigned long long>(stats.instruction_count),
               static_cast<unsigned long long>(stats.unimplemented_count), percent);
  std::vector<std::pair<std::string, uint64_t>> keys(stats.unimplemented_by_key.begin(),
                                                     stats.unimplemented_by_key.end());
  // Higher counts come first, and equal counts fall back to descending key order: counts
  // {"lwz/0":3, "op31/266":3, "ps/0":5} print as ps/0, op31/266, lwz/0.
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first > b.first;
  });
  for (size_t i = 0; i < keys.size() && i < kListedKeys; i++)
    std::fprintf(out, "  %6llu  %s\n", static_cast<unsigned long long>(keys[i].second), keys[i].first.c_str());
  std::fprintf(out, "output: %s\n", options.out_dir.c_str());
}

}  // namespace

// The first two arguments are always the input and the output directory. Unknown flags are
// skipped, and a trailing "--map" with no file after it leaves map_path unset.
bool parse_options(const std::vector<std::string>& args, Options& options) {
  if (args.size() < 2) return false;
  // Resets every field to its default, so a reused Options keeps nothing from an earlier parse.
  options = Options();
  options.input = args[0];
  options.out_dir = args[1];
  for (size_t i = 2; i < args.size(); i++) {
    if (args[i] == "--map") {
      if (i + 1 < args.size()) options.map_path = args[++i];
    } else if (args[i] == "--no-comments") {
      options.comments = false;
    } else if (args[i] == "--no-data-scan") {
      options.data_scan = false;
    }
  }
  return true;
}

int run_dolxlate(const std::vector<std::string>& args, std::FILE* out, std::FILE* err) {
  Options options;
  if (!parse_options(args, options)) {
    std::fputs(kUsage, err);
    return kExitUsage;
  }

  std::string error;
  std::vector<uint8_t> bytes;
  // Only an ISO is opened as a disc and has its DOL extracted; any other input is read whole and
  // parsed as a DOL.
  if (gc::detect_format(options.input) == gc::BlobFormat::Iso) {
    std::unique_ptr<gc::DiscImage> disc = gc::open_disc(options.input, error);
    if (!disc) {
      std::fprintf(err, "error: %s\n", error.c_str());
      return kExitFailure;
    }
    bytes = disc->read_dol_bytes();
    std::fprintf(out, "disc %s \"%s\"\n", disc->header.id.c_str(), disc->header.title.c_str());
  } else {
    bytes = platform::read_whole_file(options.input, gc::kRamSize);
  }

  gc::DolImage dol;
  if (!gc::parse_dol(bytes, dol, error)) {
    std::fprintf(err, "error: %s\n", error.c_str());
    return kExitFailure;
  }
  // The raw bytes are dropped once parsed, before analysis and emission run.
  bytes = {};
  std::fprintf(out, "entry %08X, %llu sections\n", dol.entry,
               static_cast<unsigned long long>(dol.sections.size()));

  std::string report;
  Analysis analysis = analyze_program(dol, options.map_path, options.data_scan, report);
  std::fputs(report.c_str(), out);
  // The report is flushed here because write_output can run for a long time.
  std::fflush(out);  // progress is visible before the long emission phase

  RecompStats stats;
  // On failure nothing more goes to out: no summary is printed, and the exit code is kExitFailure.
  if (!write_output(dol, analysis, options, stats, error)) {
    std::fprintf(err, "error: %s\n", error.c_str());
    return kExitFailure;
  }
  print_summary(stats, options, out);
  return kExitSuccess;
}

}  // namespace recomp
