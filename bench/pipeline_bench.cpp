// The whole pipeline on the demo disc, phase by phase: verify (SHA-1 of the
// image), copy (extraction into game_data), then the game build with a
// toolchain fetched from a loopback server: download, checksum, unpack,
// translate (dolxlate), compile, link. The build's phases are timed from its
// own progress reports. References measured in the same run: reading the
// image once (for verify) and copying the image file (for copy).
//
// Uses this build folder's installation (cmake --install into a temporary
// folder) and its demo disc (build/demo); skipped when the build has none.
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "disc/disc_image.h"
#include "disc/extract.h"
#include "disc/verify.h"
#include "launcher/builder/game_builder.h"
#include "launcher/builder/kit.h"
#include "launcher/builder/sha256.h"
#include "platform/platform.h"
#include "platform/program.h"
#include "tests/support/kit_folder.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The source folder this build was configured from (for the loopback server).
std::string source_dir() {
  std::ifstream cache(fs::path(platform::exe_dir()).parent_path() / "CMakeCache.txt");
  std::string line;
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  while (std::getline(cache, line)) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return {};
}

}  // namespace

#define TL_HTTP_SERVER_SCRIPT (source_dir() + "/tests/builder/http_server.py")
#include "tests/builder/loopback_server.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string quoted(const std::string& text) {
  std::string q = "'";
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

bool shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Reads the whole file once in 4 MiB pieces (what verification must at least do).
double read_file_ms(const std::string& path) {
  const Clock::time_point start = Clock::now();
  std::FILE* file = platform::open_file(path, "rb");
  if (!file) return 0;
  std::vector<char> buffer(4 << 20);
  while (std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size()) {
  }
  std::fclose(file);
  return milliseconds(start, Clock::now());
}

}  // namespace

int main() {
  const fs::path build_dir = fs::path(platform::exe_dir()).parent_path();
  const std::string image = (build_dir / "demo" / "gallant_gus_demo.iso").string();
  if (!fs::is_regular_file(image) || source_dir().empty()) {
    std::printf("pipeline: skipped (this build has no demo disc)\n");
    return 0;
  }
  tl::test::TempDir temp;
  const fs::path folder = temp.path() / "TinLantern";
  if (!shell("cmake --install " + quoted(build_dir.string()) + " --prefix " + quoted(folder.string()) + " >" +
             quoted(temp.file("install.log")) + " 2>&1")) {
    std::fprintf(stderr, "error: cmake --install failed; see the build's install rules\n");
    return 1;
  }

  // Verify and copy, as the launcher's tasks run them.
  const std::vector<gc::KnownDump> known = gc::load_known_dumps((folder / "known_dumps.txt").string());
  const double read_ms = read_file_ms(image);  // first, so both find the image in the cache
  Clock::time_point start = Clock::now();
  const gc::VerifyResult verified = gc::verify_disc(image, known, {});
  const double verify_ms = milliseconds(start, Clock::now());
  if (verified.status != gc::VerifyStatus::Verified) {
    std::fprintf(stderr, "error: the demo disc did not verify: %s\n", verified.message.c_str());
    return 1;
  }

  const std::string game_data = (folder / "game_data").string();
  std::string error;
  start = Clock::now();
  std::unique_ptr<gc::DiscImage> disc = gc::open_disc(image, error);
  if (!disc || !gc::extract_disc(*disc, game_data, error, {})) {
    std::fprintf(stderr, "error: copy: %s\n", error.c_str());
    return 1;
  }
  disc.reset();
  const double copy_ms = milliseconds(start, Clock::now());
  start = Clock::now();
  fs::copy_file(image, temp.path() / "image_copy.iso");
  const double file_copy_ms = milliseconds(start, Clock::now());

  // A toolchain archive on a loopback server: a compiler entry that hands
  // its arguments to the system's compiler.
  const fs::path served = temp.path() / "served";
  fs::create_directories(served);
  {
    std::ofstream script(temp.path() / "cxx.sh", std::ios::binary);
    script << "#!/bin/sh\nexec /usr/bin/c++ \"$@\"\n";
  }
  const std::string zip = (served / "toolchain.zip").string();
  if (!shell("python3 -c 'import sys, zipfile\n"
             "z = zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED)\n"
             "i = zipfile.ZipInfo(\"bench-cxx/bin/c++\")\n"
             "i.external_attr = 0o100755 << 16\n"
             "i.compress_type = zipfile.ZIP_DEFLATED\n"
             "z.writestr(i, open(sys.argv[2], \"rb\").read())\n"
             "z.close()' " +
             quoted(zip) + " " + quoted(temp.file("cxx.sh")))) {
    std::fprintf(stderr, "error: cannot write the toolchain archive\n");
    return 1;
  }
  tl::test::LoopbackServer server(served);
  if (server.port() == 0) {
    std::fprintf(stderr, "error: loopback server: %s\n", server.error().c_str());
    return 1;
  }
  const std::string kit_dir = (folder / "build-kit").string();
  if (!tl::test::edit_kit_ini(kit_dir,
                              {{"toolchain_url", server.url("/files/toolchain.zip")},
                               {"toolchain_sha256", builder::sha256_file_hex(zip)},
                               {"toolchain_name", "loopback C++"},
                               {"compiler", "bin/c++"}},
                              error)) return tl::bench::fail(error);
  builder::BuildKit kit;
  if (!builder::load_build_kit(kit_dir, kit, error)) return tl::bench::fail(error);

  // The build, its phases marked by the first report of each.
  const std::vector<std::pair<std::string, std::string>> phases = {
      {"Preparing", "prepare"},   {"Downloading", "download"}, {"Checking the download", "checksum"},
      {"Unpacking", "unpack"},    {"Translating", "translate"}, {"Compiling", "compile"},
      {"Linking", "link"},        {"Done", "done"}};
  std::map<std::string, Clock::time_point> first_seen;
  std::atomic<bool> cancel{false};
  builder::GameBuilder game_builder;
  start = Clock::now();
  const bool built = game_builder.build(
      kit, game_data, (folder / "TinLantern-Game").string(),
      [&](const std::string& text, double) {
        for (const auto& [prefix, name] : phases) {
          if (text.rfind(prefix, 0) == 0 && !first_seen.count(name)) first_seen[name] = Clock::now();
        }
      },
      cancel, error);
  const Clock::time_point end = Clock::now();
  if (!built) {
    std::fprintf(stderr, "error: build: %s\n", error.c_str());
    return 1;
  }

  std::printf("pipeline on the demo disc (%.1f MiB image)\n", double(fs::file_size(image)) / (1 << 20));
  std::printf("  %-10s %9.1f ms   (%.2fx reading the image once)\n", "verify", verify_ms,
              read_ms > 0 ? verify_ms / read_ms : 0.0);
  std::printf("  %-10s %9.1f ms   (%.2fx copying the image file)\n", "copy", copy_ms,
              file_copy_ms > 0 ? copy_ms / file_copy_ms : 0.0);
  for (size_t i = 0; i + 1 < phases.size(); ++i) {
    const std::string& name = phases[i].second;
    if (!first_seen.count(name)) continue;
    Clock::time_point until = end;
    for (size_t j = i + 1; j < phases.size(); ++j) {
      if (first_seen.count(phases[j].second)) {
        until = first_seen[phases[j].second];
        break;
      }
    }
    std::printf("  %-10s %9.1f ms\n", name.c_str(), milliseconds(first_seen[name], until));
  }
  std::printf("  %-10s %9.1f ms   (whole build)\n", "build", milliseconds(start, end));
  return 0;
}
