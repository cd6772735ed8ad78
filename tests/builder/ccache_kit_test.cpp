// The platform kit with its compiles going through ccache: it is the platform
// kit apart from its compiler lines, it builds the same game, and a later
// build of the same disc, in the same installation folder or in another,
// takes every object from the cache. The program is
// large (more than half a MiB of PowerPC code) so that the generated sources
// are split into several files as a game's are. The cache is the test's own
// (CCACHE_DIR), never the user's.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "launcher/builder/game_builder.h"
#include "launcher/builder/kit.h"
#include "platform/program.h"
#include "tests/builder/build_test_support.h"
#include "tests/support/dol_builder.h"
#include "tests/support/kit_folder.h"
#include "tests/support/ppc/ppc_toolchain.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using tl::test::build::read_text;
using tl::test::build::write_text;

constexpr size_t kMinGuestCode = 512 * 1024;
constexpr int kFunctions = 1300;

// A linear congruential generator: the program is the same on every run.
struct Random {
  uint32_t state;
  uint32_t next(uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  }
};

// Many functions of integer arithmetic, branches, small loops and calls to
// earlier functions, all reached through a table; test_main runs each once
// and prints a running checksum, so a wrongly built function shows.
std::string program_source() {
  Random rnd{2024};
  std::string s = "#include \"guest.h\"\nstruct S { int a; short c[4]; };\ntypedef int (*Fn)(int, int, struct S*);\n";
  for (int f = 0; f < kFunctions; f++) {
    const std::string name = "f" + std::to_string(f);
    s += "static int " + name + "(int x, int y, struct S* s) {\n  int r = x * " + std::to_string(3 + rnd.next(50)) +
         " + (y >> " + std::to_string(1 + rnd.next(5)) + ");\n";
    for (int b = 0, blocks = 6 + int(rnd.next(6)); b < blocks; b++) {
      const std::string k = std::to_string(1 + rnd.next(97));
      switch (rnd.next(5)) {
        case 0:
          s += "  for (int i = 0; i < (x & 7); i++) r += s->c[i & 3] ^ (i * " + k + ");\n";
          break;
        case 1:
          s += "  if ((r ^ y) & " + k + ") r = r * " + k + " - y; else r ^= x << " + std::to_string(rnd.next(20)) +
               ";\n";
          break;
        case 2:
          // Only test_main's own calls call on (their y is below 0x1000), so
          // the calls stay few.
          if (f > 0) {
            s += "  if (y < 0x1000 && r > " + k + ") r += f" + std::to_string(rnd.next(uint32_t(f))) +
                 "(r & 255, y + 0x1000, s) & 0xFFFF;\n";
            break;
          }
          [[fallthrough]];
        case 3:
          s += "  s->a += r; s->c[" + std::to_string(rnd.next(4)) + "] = (short)(r >> " +
               std::to_string(rnd.next(16)) + ");\n";
          break;
        default:
          s += "  r = (r << " + std::to_string(1 + rnd.next(30)) + ") | ((unsigned)r >> " +
               std::to_string(1 + rnd.next(30)) + "); r = (int)((unsigned)r / ((unsigned)y | " + k + "u)) + r % " +
               k + ";\n";
          break;
      }
    }
    s += "  return r + s->c[y & 3];\n}\n";
  }
  s += "static Fn table[] = {\n";
  for (int f = 0; f < kFunctions; f++) s += "  f" + std::to_string(f) + ",\n";
  s += "};\nint test_main(void) {\n  struct S s = {1, {2, 3, 4, 5}};\n  u32 sum = 0;\n"
       "  for (int i = 0; i < (int)(sizeof table / sizeof table[0]); i++) {\n"
       "    sum = sum * 31u + (u32)table[i](i, (int)(sum & 0xFFF), &s);\n"
       "    if (i % 256 == 255) { put_hex(sum); put_char('\\n'); }\n  }\n"
       "  put_str(\"checksum \");\n  put_hex(sum);\n  put_char('\\n');\n  return 0;\n}\n";
  return s;
}

// Runs `command` through the shell; its standard output, or "" on failure.
std::string output_of(const std::string& command) {
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  return ::pclose(pipe) == 0 ? output : "";
}

// ccache's counters ("ccache --print-stats": a name and a number a line).
std::map<std::string, long> ccache_counters() {
  std::map<std::string, long> counters;
  std::istringstream in(output_of(std::string("'") + TL_CCACHE + "' --print-stats"));
  std::string name;
  long value;
  while (in >> name >> value) counters[name] = value;
  return counters;
}

long hits(const std::map<std::string, long>& c) {
  auto get = [&](const char* name) { return c.count(name) ? c.at(name) : 0L; };
  return get("direct_cache_hit") + get("preprocessed_cache_hit");
}

long misses(const std::map<std::string, long>& c) { return c.count("cache_miss") ? c.at("cache_miss") : 0L; }

TEST(CcacheKitTest, IsThePlatformKitApartFromItsCompilerLines) {
  // The text: a header of comments, then the platform kit line for line, but
  // for its two compiler lines.
  const std::vector<std::string> platform_lines = tl::test::build::lines_of(read_text(TL_KIT_INI));
  const std::vector<std::string> ccache_lines = tl::test::build::lines_of(read_text(TL_CCACHE_KIT_INI));
  ASSERT_FALSE(platform_lines.empty());
  ASSERT_GE(ccache_lines.size(), platform_lines.size());
  const size_t header = ccache_lines.size() - platform_lines.size();
  for (size_t i = 0; i < header; i++) {
    EXPECT_TRUE(ccache_lines[i].empty() || ccache_lines[i][0] == '#') << "header line " << i << ": " << ccache_lines[i];
  }
  const std::map<std::string, std::string> replaced = {{"compiler = /usr/bin/c++", "compiler = /usr/bin/ccache"},
                                                       {"compiler_flags =", "compiler_flags = /usr/bin/c++"}};
  size_t replacements = 0;
  for (size_t i = 0; i < platform_lines.size(); i++) {
    const std::string& line = ccache_lines[header + i];
    auto swap = replaced.find(platform_lines[i]);
    if (swap != replaced.end()) {
      EXPECT_EQ(line, swap->second);
      replacements++;
    } else {
      EXPECT_EQ(line, platform_lines[i]) << "line " << header + i + 1 << " of " << TL_CCACHE_KIT_INI;
    }
  }
  EXPECT_EQ(replacements, replaced.size());

  // And as the builder reads them: the same kit but for the compiler, which
  // runs the platform kit's compiler.
  tl::test::TempDir temp;
  std::string error;
  builder::BuildKit platform_kit, ccache_kit;
  for (auto [dir, source, kit] : {std::tuple{temp.file("platform"), std::string(TL_KIT_INI), &platform_kit},
                                  std::tuple{temp.file("ccache"), std::string(TL_CCACHE_KIT_INI), &ccache_kit}}) {
    fs::create_directories(dir);
    fs::copy_file(source, dir + "/kit.ini");
    ASSERT_TRUE(builder::load_build_kit(dir, *kit, error)) << source << ": " << error;
  }
  EXPECT_EQ(ccache_kit.compiler, "/usr/bin/ccache");
  EXPECT_EQ(ccache_kit.compiler_flags, std::vector<std::string>{platform_kit.compiler});
  EXPECT_TRUE(platform_kit.compiler_flags.empty());
  // Every other key, with the kit folders made alike.
  auto same_folder = [](std::vector<std::string> words, const std::string& from, const std::string& to) {
    for (std::string& w : words) {
      if (w.rfind(from, 0) == 0) w = to + w.substr(from.size());
    }
    return words;
  };
  EXPECT_EQ(same_folder(ccache_kit.cxxflags, ccache_kit.dir, platform_kit.dir), platform_kit.cxxflags);
  EXPECT_EQ(same_folder(ccache_kit.link, ccache_kit.dir, platform_kit.dir), platform_kit.link);
  EXPECT_EQ(same_folder({ccache_kit.recomp, ccache_kit.toolchain_dir}, ccache_kit.dir, platform_kit.dir),
            (std::vector<std::string>{platform_kit.recomp, platform_kit.toolchain_dir}));
  EXPECT_EQ(ccache_kit.symbols, platform_kit.symbols);
  EXPECT_EQ(ccache_kit.toolchain_url, platform_kit.toolchain_url);
  EXPECT_EQ(ccache_kit.toolchain_sha256, platform_kit.toolchain_sha256);
  EXPECT_EQ(ccache_kit.toolchain_name, platform_kit.toolchain_name);
  EXPECT_EQ(ccache_kit.toolchain_skip, platform_kit.toolchain_skip);
  EXPECT_EQ(ccache_kit.toolchain_size_mb, platform_kit.toolchain_size_mb);
}

// A reinstall builds again in the same installation folder; a second
// installation folder, elsewhere and at another depth, builds the same disc
// with compile lines that name its own paths. Both take every object from
// the cache.
TEST(CcacheKitTest, LaterBuildsOfTheSameDiscCompileFromTheCache) {
  tl::test::TempDir temp;
  std::string error;

  // The program as installed game data.
  const std::string source = temp.file("big.c");
  write_text(source, program_source());
  tl::test::DolRecipe recipe;
  ASSERT_TRUE(tl::test::ppc::compile_program({source}, std::string("-O1 -fwrapv -fno-jump-tables -I") + TL_GUEST_DIR,
                                             tl::test::ppc::Layout{}, recipe, error))
      << error;
  size_t code = 0;
  for (const auto& section : recipe.sections) code += section.is_text ? section.data.size() : 0;
  ASSERT_GE(code, kMinGuestCode);
  const std::vector<uint8_t> dol = tl::test::build_dol(recipe);

  // A cache of the test's own, and no base folder from outside: the
  // builder's own setting is what shares the cache between folders.
  const std::string cache = temp.file("ccache");
  fs::create_directories(cache);
  write_text(cache + "/ccache.conf", "");
  ASSERT_EQ(::setenv("CCACHE_DIR", cache.c_str(), 1), 0);
  ASSERT_EQ(::setenv("CCACHE_CONFIGPATH", (cache + "/ccache.conf").c_str(), 1), 0);
  for (const char* name : {"CCACHE_DISABLE", "CCACHE_RECACHE", "CCACHE_BASEDIR", "CCACHE_NOHASHDIR"}) {
    ASSERT_EQ(::unsetenv(name), 0);
  }

  // Each installation folder: the build tree's pieces with the ccache
  // kit.ini. What the cache does is the same at every optimisation level,
  // so the game is compiled at -O0 here: the first build of half a MiB of
  // guest code takes a few seconds instead of most of a minute. (The kit's
  // own level is the other tests' and the build benchmark's.)
  struct Round {
    const char* what;
    std::string folder;
  };
  const Round rounds[] = {{"first build", temp.file("one")},
                          {"second build in the same folder", temp.file("one")},
                          {"build in a second folder", temp.file("games/tin lantern/two")}};
  std::string outputs[3];
  std::string executables[3];
  std::map<std::string, long> counters[3];
  size_t sources = 0;
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(rounds[round].what);
    const std::string& folder = rounds[round].folder;
    const std::string game_data = folder + "/game_data";
    const std::string kit_dir = folder + "/build-kit";
    if (!fs::exists(kit_dir)) {
      write_text(game_data + "/sys/main.dol", std::string(dol.begin(), dol.end()));
      tl::test::KitFolderInputs in = tl::test::build_tree_kit_inputs();
      in.kit_ini = TL_CCACHE_KIT_INI;
      ASSERT_TRUE(tl::test::make_kit_folder(kit_dir, in, error)) << error;
    }
    builder::BuildKit kit;
    ASSERT_TRUE(builder::load_build_kit(kit_dir, kit, error)) << error;
    ASSERT_EQ(kit.compiler, "/usr/bin/ccache");
    kit.compiler = TL_CCACHE;  // where this machine has it
    auto level = std::find(kit.cxxflags.begin(), kit.cxxflags.end(), "-O2");
    ASSERT_NE(level, kit.cxxflags.end());
    *level = "-O0";

    const std::string exe = folder + "/TinLantern-Game" + platform::exe_suffix();
    builder::GameBuilder game_builder;
    std::atomic<bool> cancel{false};
    ASSERT_TRUE(game_builder.build(kit, game_data, exe, [](const std::string&, double) {}, cancel, error))
        << error << "\n" << read_text(kit_dir + "/work/logs/link.log");
    sources = 0;
    for (const auto& entry : fs::directory_iterator(kit_dir + "/work/logs")) {
      const std::string stem = entry.path().stem().string();
      sources += stem != "build" && stem != "recomp" && stem != "link";
    }
    executables[round] = read_text(exe);
    outputs[round] = output_of("'" + exe + "' --data '" + game_data + "' 2>&1");
    counters[round] = ccache_counters();
  }
  ASSERT_GE(sources, 2u);
  // The first build compiled every file and stored it; each later one found
  // every one of them and compiled none.
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(rounds[round].what);
    EXPECT_EQ(misses(counters[round]), long(sources));
    EXPECT_EQ(hits(counters[round]), long(sources) * round);
    // The same game: the same executable, printing the same.
    EXPECT_NE(outputs[round].find("checksum "), std::string::npos) << outputs[round];
    EXPECT_EQ(outputs[round], outputs[0]);
    EXPECT_TRUE(executables[round] == executables[0]) << "the executables differ";
  }
}

}  // namespace
