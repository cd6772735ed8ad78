// kit.ini reading: the line format, the keys and their processing, the
// completeness check, the compiler path resolution, and the reference kits.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "launcher/builder/kit.h"
#include "platform/platform.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using builder::BuildKit;
using Words = std::vector<std::string>;

// True where the standard library's preferred separator is a backslash. It picks which of the
// expected compiler path forms applies.
const bool kWindowsPaths = std::filesystem::path::preferred_separator == '\\';

// The keys every complete kit needs besides the one a case is about.
const std::string kRequired = "recomp = r\ntoolchain_dir = kit:tc\ncompiler = cc\nlink = {objs}\n";

// One load's outcome: ok and error from load_build_kit, the kit it filled, and the kit folder the
// expected paths are built from.
struct Loaded {
  bool ok = false;
  std::string error;
  BuildKit kit;
  std::string dir;
};

// A relative compiler value joined onto a folder: one separator between them.
std::string below(const std::string& dir, const std::string& value) {
  // The folder goes through the platform's UTF-8 path conversion, then gets the system's own
  // separator, then the value unchanged. On POSIX, below("/k/tc", "bin/g++") gives
  // "/k/tc/bin/g++".
  return platform::path_to_utf8(platform::path_from_utf8(dir)) +
         static_cast<char>(std::filesystem::path::preferred_separator) + value;
}

// Writes ini as kit.ini in temp/name, creating the folder if needed. Loads with the same name
// overwrite that file, so every case in a test reuses one kit folder.
Loaded load(const tl::test::TempDir& temp, const std::string& ini, const std::string& name = "kit") {
  Loaded result;
  result.dir = temp.file(name);
  std::filesystem::create_directories(platform::path_from_utf8(result.dir));
  // EXPECT rather than ASSERT: the load still runs, and its error shows too.
  EXPECT_TRUE(tl::test::write_bytes(result.dir + "/kit.ini", std::vector<uint8_t>(ini.begin(), ini.end())));
  result.ok = builder::load_build_kit(result.dir, result.kit, result.error);
  return result;
}

struct Case {
  const char* name;
  std::string ini;
  std::function<void(const Loaded&)> check;
};

TEST(KitTest, LinesKeysAndValues) {
  // Each case loads a complete kit and checks only what it is about. kRequired supplies the keys
  // that must be present for the load to succeed.
  const std::vector<Case> cases = {
      {"blanks around the equals sign; kit: expanded",
       "recomp \t=   kit:bin/dolxlate  \t\ntoolchain_dir=kit:tc\ncompiler=cc\nlink={objs}\n",
       [](const Loaded& l) { EXPECT_EQ(l.kit.recomp, l.dir + "/bin/dolxlate"); }},
      {"empty symbols", kRequired + "symbols =\n", [](const Loaded& l) { EXPECT_EQ(l.kit.symbols, ""); }},
      {"symbols and toolchain_dir expanded: only a leading kit:, once",
       "recomp = r\nsymbols = kit:a/kit:b\ntoolchain_dir = kit:tc\ncompiler = cc\nlink = {objs}\n",
       [](const Loaded& l) {
         // Only a leading kit: becomes the kit folder plus "/"; the "kit:b" inside the value stays
         // as written.
         EXPECT_EQ(l.kit.symbols, l.dir + "/a/kit:b");
         EXPECT_EQ(l.kit.toolchain_dir, l.dir + "/tc");
       }},
      {"kit: literal in compiler_flags, a leading one expanded in each cxxflags and link token",
       "recomp = r\ntoolchain_dir = kit:tc\ncompiler = cc\ncompiler_flags = -Ikit:x kit:\n"
       "cxxflags = -I kit:inc -Ikit:inc -O2 kit:kit:\nlink = {objs} kit:lib/a.a -lm\n",
       [](const Loaded& l) {
         // compiler_flags is split but never expanded, so even a bare "kit:" token stays.
         EXPECT_EQ(l.kit.compiler_flags, (Words{"-Ikit:x", "kit:"}));
         // cxxflags expands only tokens that begin with kit:, so "-Ikit:inc" stays, while
         // "kit:kit:" becomes the folder followed by "/kit:".
         EXPECT_EQ(l.kit.cxxflags, (Words{"-I", l.dir + "/inc", "-Ikit:inc", "-O2", l.dir + "/kit:"}));
         EXPECT_EQ(l.kit.link, (Words{"{objs}", l.dir + "/lib/a.a", "-lm"}));
       }},
      {"no inline comments; quotes kept; any blanks split", kRequired + "cxxflags = -a # \"-b c\"\t\v-d\n",
       [](const Loaded& l) { EXPECT_EQ(l.kit.cxxflags, (Words{"-a", "#", "\"-b", "c\"", "-d"})); }},
      {"a repeated list key replaces the list",
       kRequired + "cxxflags = -a -b\ncxxflags = -c\ntoolchain_skip = x/ y/\ntoolchain_skip = z/\n"
                   "link = one {objs}\nlink = two {objs} three\n",
       [](const Loaded& l) {
         // A list key seen again replaces its earlier list instead of adding to it; link keeps
         // only the last line.
         EXPECT_EQ(l.kit.cxxflags, Words{"-c"});
         EXPECT_EQ(l.kit.toolchain_skip, Words{"z/"});
         EXPECT_EQ(l.kit.link, (Words{"two", "{objs}", "three"}));
       }},
      {"comments, lines without equals, unknown and miscased keys ignored",
       kRequired + "  \t# symbols = commented\n#symbols=x\nsymbols\nSymbols = upper\nflavour = x\n",
       [](const Loaded& l) { EXPECT_EQ(l.kit.symbols, ""); }},
      {"later equals signs and number signs belong to the value",
       kRequired + "toolchain_url = http://h/x?a=b#c\ntoolchain_sha256 = ABC\ntoolchain_name =  LLVM  x \n",
       [](const Loaded& l) {
         // Only the first equals sign splits key from value, and "#c" is part of the URL, since
         // comments are whole lines only.
         EXPECT_EQ(l.kit.toolchain_url, "http://h/x?a=b#c");
         EXPECT_EQ(l.kit.toolchain_sha256, "ABC");
         // Blanks at the ends of a value are dropped, but the two blanks inside "LLVM  x" stay.
         EXPECT_EQ(l.kit.toolchain_name, "LLVM  x");
       }},
      {"CR LF line ends and a last line without an end",
       "recomp = r\r\ntoolchain_dir = kit:tc\r\ncompiler = cc\r\nsymbols = s\r\nlink = a {objs}",
       [](const Loaded& l) {
         // A trailing CR is dropped from each line, and the last line counts without a line feed.
         EXPECT_EQ(l.kit.recomp, "r");
         EXPECT_EQ(l.kit.symbols, "s");
         EXPECT_EQ(l.kit.link, (Words{"a", "{objs}"}));
       }},
      {"a leading CR is not a blank", kRequired + "\rsymbols = s\n",
       [](const Loaded& l) { EXPECT_EQ(l.kit.symbols, ""); }},
      {"relative compiler joined onto the expanded toolchain_dir, whatever the order",
       "compiler = bin/g++\nrecomp = r\nlink = {objs}\ntoolchain_dir = kit:toolchain\n",
       [](const Loaded& l) { EXPECT_EQ(l.kit.compiler, below(l.dir + "/toolchain", "bin/g++")); }},
  };
  tl::test::TempDir temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded loaded = load(temp, c.ini);
    // ASSERT stops the loop at the first case that fails to load, since its check would only
    // repeat the failure.
    ASSERT_TRUE(loaded.ok) << loaded.error;
    c.check(loaded);
  }
}

// The toolchain folder is replaced by a downloaded toolchain: it must be a
// folder of the kit's own, wherever its value points once resolved.
TEST(KitTest, ToolchainDirMustLieInsideTheKit) {
  tl::test::TempDir temp;
  const std::string outside = platform::path_to_utf8(temp.path() / "elsewhere");
  struct Form {
    std::string value;
    std::string stored;  // "" when refused; "{kit}" stands for the kit folder
  };
  // Trailing slashes are dropped, and "." or ".." inside a value are kept as written. A value is
  // refused when, resolved, it is the kit folder itself ("kit:", "kit:."), lies above or beside it
  // ("kit:..", "kit:../kit"), is absolute outside it, or is relative without kit:.
  std::vector<Form> forms = {
      {"kit:toolchain", "{kit}/toolchain"},
      {"kit:toolchain/", "{kit}/toolchain"},
      {"kit:toolchain//", "{kit}/toolchain"},
      {"kit:a/b", "{kit}/a/b"},
      {"kit:./tc", "{kit}/./tc"},
      {"kit:a/../tc", "{kit}/a/../tc"},
      {"kit:", ""},
      {"kit:.", ""},
      {"kit:./", ""},
      {"kit:..", ""},
      {"kit:../", ""},
      {"kit:a/../..", ""},
      {"kit:../kit", ""},
      {"kit:../elsewhere", ""},
      {outside, ""},
      {"toolchain", ""},  // relative to whatever the current folder is
      {"../../x", ""},
  };
  // Links inside the kit that lead out of it (to a folder, and to nothing
  // yet), where the system lets tests make them.
  std::filesystem::create_directories(platform::path_from_utf8(outside));
  std::filesystem::create_directories(platform::path_from_utf8(temp.file("kit")));
  std::error_code link_error;
  // Creating links can fail where the system does not allow it. The case is added only when the
  // link exists, and the error_code overload clears link_error on success, so the second attempt
  // is judged on its own.
  std::filesystem::create_directory_symlink(platform::path_from_utf8(outside), temp.path() / "kit" / "out", link_error);
  if (!link_error) forms.push_back({"kit:out/tc", ""});
  // "not yet" is never created, so this link points at nothing.
  std::filesystem::create_directory_symlink(temp.path() / "not yet", temp.path() / "kit" / "dangling", link_error);
  if (!link_error) forms.push_back({"kit:dangling/tc", ""});
  for (const Form& form : forms) {
    SCOPED_TRACE(form.value);
    Loaded loaded = load(temp, "recomp = r\ncompiler = cc\nlink = {objs}\ntoolchain_dir = " + form.value + "\n");
    if (form.stored.empty()) {
      EXPECT_FALSE(loaded.ok);
      EXPECT_EQ(loaded.error, "toolchain_dir must lie inside the build kit (kit.ini)");
    } else {
      ASSERT_TRUE(loaded.ok) << loaded.error;
      // substr(5) drops the 5 characters of "{kit}", so "{kit}/toolchain" becomes the kit folder
      // plus "/toolchain".
      EXPECT_EQ(loaded.kit.toolchain_dir, loaded.dir + form.stored.substr(5));
      // A relative compiler "cc" is joined onto toolchain_dir as it was stored.
      EXPECT_EQ(loaded.kit.compiler, below(loaded.dir + form.stored.substr(5), "cc"));
    }
  }
}

// A kit folder whose own path holds "kit:" (and spaces, and letters beyond
// ASCII) is read at once, every value expanded exactly once.
TEST(KitTest, KitFolderWhosePathHoldsTheKitPrefix) {
  if (kWindowsPaths) GTEST_SKIP() << "a colon cannot be part of a folder name on Windows";
  tl::test::TempDir temp;
  Loaded loaded = load(temp,
                       "recomp = kit:dolxlate\ntoolchain_dir = kit:toolchain\ncompiler = bin/cc\n"
                       "cxxflags = -I kit:inc\nlink = {objs} kit:lib/a.a\n",
                       "a kit: folder \xC3\xA9t\xC3\xA9");
  ASSERT_TRUE(loaded.ok) << loaded.error;
  // Confirms the folder path really holds "kit:", so a second expansion pass would show as a
  // changed path in the checks below.
  EXPECT_NE(loaded.dir.find("kit:"), std::string::npos);
  EXPECT_EQ(loaded.kit.recomp, loaded.dir + "/dolxlate");
  EXPECT_EQ(loaded.kit.toolchain_dir, loaded.dir + "/toolchain");
  EXPECT_EQ(loaded.kit.compiler, below(loaded.dir + "/toolchain", "bin/cc"));
  EXPECT_EQ(loaded.kit.cxxflags, (Words{"-I", loaded.dir + "/inc"}));
  EXPECT_EQ(loaded.kit.link, (Words{"{objs}", loaded.dir + "/lib/a.a"}));
}

TEST(KitTest, ToolchainSizeIsAPlainDecimalConversion) {
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"160", 160}, {"+7", 7}, {"-5", -5}, {"12abc", 12}, {"abc", 0}, {"", 0}, {"0x10", 0}};
  tl::test::TempDir temp;
  for (const auto& [text, expected] : cases) {
    Loaded loaded = load(temp, kRequired + "toolchain_size_mb = " + text + "\n");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    EXPECT_EQ(loaded.kit.toolchain_size_mb, expected) << text;
  }
}

// Windows path forms: absolute ones kept where the system reads them so,
// everything else joined onto toolchain_dir.
TEST(KitTest, CompilerPathForms) {
  struct Form {
    std::string value;
    bool absolute_on_windows;
    bool absolute_here_otherwise;
  };
  // On Windows, drive-letter and UNC paths are absolute. "C:g++.exe" (drive-relative) and
  // "\bin\g++.exe" (rooted without a drive) are joined onto toolchain_dir. "1:/x" has no valid
  // drive. Elsewhere only values starting with "/" stay, "//server/share/g++" included.
  const std::vector<Form> forms = {
      {"C:\\tc\\bin\\g++.exe", true, false}, {"c:/tc/g++.exe", true, false}, {"\\\\server\\share\\g++.exe", true, false},
      {"//server/share/g++", true, true},    {"C:g++.exe", false, false},    {"\\bin\\g++.exe", false, false},
      {"/usr/bin/c++", false, true},         {"1:/x", false, false},         {"bin/g++", false, false},
  };
  tl::test::TempDir temp;
  for (const Form& form : forms) {
    Loaded loaded = load(temp, "recomp = r\ntoolchain_dir = kit:tc\nlink = {objs}\ncompiler = " + form.value + "\n");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    bool absolute = kWindowsPaths ? form.absolute_on_windows : form.absolute_here_otherwise;
    // An absolute value is kept byte for byte; anything else is joined onto the kit's tc folder
    // with below().
    EXPECT_EQ(loaded.kit.compiler, absolute ? form.value : below(loaded.dir + "/tc", form.value)) << form.value;
  }
}

TEST(KitTest, MissingFileAndIncompleteKits) {
  tl::test::TempDir temp;
  BuildKit kit;
  std::string error;
  // The temporary folder has no kit.ini, which gives a different error from an incomplete file.
  EXPECT_FALSE(builder::load_build_kit(platform::path_to_utf8(temp.path()), kit, error));
  EXPECT_EQ(error, "build kit not found");

  const std::string incomplete = "build kit settings are incomplete (kit.ini)";
  // In turn: empty text, each of the four required keys missing, link made only of blanks, and
  // recomp emptied by a later line. The rest have no token that is exactly "{objs}", or have it
  // twice.
  const std::vector<std::string> inis = {
      "",
      "toolchain_dir = kit:tc\ncompiler = cc\nlink = {objs}\n",
      "recomp = r\ncompiler = cc\nlink = {objs}\n",
      "recomp = r\ntoolchain_dir = kit:tc\nlink = {objs}\n",
      "recomp = r\ntoolchain_dir = kit:tc\ncompiler = cc\n",
      "recomp = r\ntoolchain_dir = kit:tc\ncompiler = cc\nlink =   \n",
      "recomp = r\ntoolchain_dir = kit:tc\ncompiler = cc\nlink = {objs}\nrecomp =\n",
      // A link that does not name the game's objects exactly once would make
      // a game without game code (or with it twice).
      "recomp = r\ntoolchain_dir = kit:tc\ncompiler = cc\nlink = -lm\n",
      "recomp = r\ntoolchain_dir = kit:tc\ncompiler = cc\nlink = x{objs} {objs}x\n",
      "recomp = r\ntoolchain_dir = kit:tc\ncompiler = cc\nlink = {objs} -lm {objs}\n",
      // A byte-order mark makes the first key unknown.
      "\xEF\xBB\xBFrecomp = r\ntoolchain_dir = kit:tc\ncompiler = cc\nlink = {objs}\n",
  };
  for (const std::string& ini : inis) {
    Loaded loaded = load(temp, ini);
    EXPECT_FALSE(loaded.ok) << ini;
    EXPECT_EQ(loaded.error, incomplete) << ini;
  }
}

TEST(KitTest, HasCompilerAsksTheFileSystem) {
  tl::test::TempDir temp;
  BuildKit kit;
  // An empty compiler path counts as absent.
  EXPECT_FALSE(kit.has_compiler());
  kit.compiler = temp.file("missing/c++");
  EXPECT_FALSE(kit.has_compiler());
  ASSERT_TRUE(tl::test::write_bytes(temp.file("c++"), {1}));
  kit.compiler = temp.file("c++");
  EXPECT_TRUE(kit.has_compiler());
  // A folder counts too; only whether something exists at the path is checked.
  kit.compiler = platform::path_to_utf8(temp.path());  // any kind of object counts
  EXPECT_TRUE(kit.has_compiler());
  // The path runs through a regular file, so its status cannot be read, and it counts as absent.
  kit.compiler = temp.file("c++/below/a/file");  // a status that cannot be read counts as absent
  EXPECT_FALSE(kit.has_compiler());
}

// The kits shipped in kit/ read as complete kits with the layout they describe.
TEST(KitTest, ReferenceKitsLoad) {
  tl::test::TempDir temp;
  for (const char* name : {"posix", "windows"}) {
    SCOPED_TRACE(name);
    // Reads the shipped kit.ini from the source tree that TL_TEST_SOURCE_DIR names, then loads its
    // text into a temporary kit folder. So kit: resolves to the temporary folder and not to the
    // source tree.
    std::vector<uint8_t> ini = platform::read_whole_file(std::string(TL_TEST_SOURCE_DIR) + "/../../kit/" + name +
                                                         "/kit.ini");
    // An empty read stops the case before parsing, so a file that could not be read is not
    // mistaken for an incomplete kit.
    ASSERT_FALSE(ini.empty());
    Loaded loaded = load(temp, std::string(ini.begin(), ini.end()));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    const BuildKit& kit = loaded.kit;
    EXPECT_EQ(kit.toolchain_dir, loaded.dir + "/toolchain");
    EXPECT_TRUE(kit.symbols.empty());
    // The game's objects must come first on the link line, before the runtime libraries checked
    // next.
    EXPECT_EQ(kit.link.front(), "{objs}");
    for (const char* lib : {"libggfq_main.a", "libggfq_runtime.a", "libgc_dol.a", "libtl_platform.a"}) {
      EXPECT_NE(std::find(kit.link.begin(), kit.link.end(), loaded.dir + "/runtime/lib/" + lib), kit.link.end())
          << lib;
    }
    for (const std::string& flag : {std::string("-fwrapv"), std::string("-std=c++20")}) {
      EXPECT_NE(std::find(kit.cxxflags.begin(), kit.cxxflags.end(), flag), kit.cxxflags.end()) << flag;
    }
    // The runtime's headers: "-I" and the folder, which a leading kit: names.
    const auto include = std::find(kit.cxxflags.begin(), kit.cxxflags.end(), loaded.dir + "/runtime/include");
    ASSERT_NE(include, kit.cxxflags.end());
    // The token before the include folder must be a separate "-I", because only a leading kit: is
    // expanded.
    EXPECT_EQ(include[-1], "-I");
    // No cxxflags token may keep a kit: prefix; every such token must have been expanded.
    for (const std::string& flag : kit.cxxflags) EXPECT_EQ(flag.find("kit:"), std::string::npos) << flag;
    if (std::string(name) == "posix") {
      EXPECT_EQ(kit.recomp, loaded.dir + "/dolxlate");
      // An absolute path here; a rooted path without a drive on Windows.
      EXPECT_EQ(kit.compiler, kWindowsPaths ? below(kit.toolchain_dir, "/usr/bin/c++") : "/usr/bin/c++");
      EXPECT_TRUE(kit.toolchain_url.empty());
      EXPECT_TRUE(kit.toolchain_sha256.empty());
    } else {
      EXPECT_EQ(kit.recomp, loaded.dir + "/dolxlate.exe");
      // The Windows kit's compiler must lie inside toolchain_dir, which the toolchain download
      // fills.
      EXPECT_EQ(kit.compiler.rfind(kit.toolchain_dir, 0), 0u) << kit.compiler;
    }
  }
}

}  // namespace
