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

const bool kWindowsPaths = std::filesystem::path::preferred_separator == '\\';

// The three keys every complete kit needs besides the one a case is about.
const std::string kRequired = "recomp = r\ntoolchain_dir = tc\ncompiler = cc\nlink = {objs}\n";

struct Loaded {
  bool ok = false;
  std::string error;
  BuildKit kit;
  std::string dir;
};

// A relative compiler value joined onto a folder: one separator between them.
std::string below(const std::string& dir, const std::string& value) {
  return platform::path_to_utf8(platform::path_from_utf8(dir)) +
         static_cast<char>(std::filesystem::path::preferred_separator) + value;
}

Loaded load(const tl::test::TempDir& temp, const std::string& ini) {
  Loaded result;
  result.dir = temp.file("kit");
  std::filesystem::create_directories(platform::path_from_utf8(result.dir));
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
  const std::vector<Case> cases = {
      {"blanks around the equals sign; kit: expanded",
       "recomp \t=   kit:bin/dolxlate  \t\ntoolchain_dir=tc\ncompiler=cc\nlink={objs}\n",
       [](const Loaded& l) { EXPECT_EQ(l.kit.recomp, l.dir + "/bin/dolxlate"); }},
      {"empty symbols", kRequired + "symbols =\n", [](const Loaded& l) { EXPECT_EQ(l.kit.symbols, ""); }},
      {"symbols and toolchain_dir expanded, every kit: of a value",
       "recomp = r\nsymbols = kit:a/kit:b\ntoolchain_dir = kit:tc\ncompiler = cc\nlink = x\n",
       [](const Loaded& l) {
         EXPECT_EQ(l.kit.symbols, l.dir + "/a/" + l.dir + "/b");
         EXPECT_EQ(l.kit.toolchain_dir, l.dir + "/tc");
       }},
      {"kit: literal in compiler_flags, expanded in cxxflags and link",
       "recomp = r\ntoolchain_dir = tc\ncompiler = cc\ncompiler_flags = -Ikit:x kit:\n"
       "cxxflags = -Ikit:inc -O2\nlink = {objs} kit:lib/a.a -lm\n",
       [](const Loaded& l) {
         EXPECT_EQ(l.kit.compiler_flags, (Words{"-Ikit:x", "kit:"}));
         EXPECT_EQ(l.kit.cxxflags, (Words{"-I" + l.dir + "/inc", "-O2"}));
         EXPECT_EQ(l.kit.link, (Words{"{objs}", l.dir + "/lib/a.a", "-lm"}));
       }},
      {"no inline comments; quotes kept; any blanks split", kRequired + "cxxflags = -a # \"-b c\"\t\v-d\n",
       [](const Loaded& l) { EXPECT_EQ(l.kit.cxxflags, (Words{"-a", "#", "\"-b", "c\"", "-d"})); }},
      {"a repeated list key replaces the list",
       kRequired + "cxxflags = -a -b\ncxxflags = -c\ntoolchain_skip = x/ y/\ntoolchain_skip = z/\n"
                   "link = one\nlink = two three\n",
       [](const Loaded& l) {
         EXPECT_EQ(l.kit.cxxflags, Words{"-c"});
         EXPECT_EQ(l.kit.toolchain_skip, Words{"z/"});
         EXPECT_EQ(l.kit.link, (Words{"two", "three"}));
       }},
      {"comments, lines without equals, unknown and miscased keys ignored",
       kRequired + "  \t# symbols = commented\n#symbols=x\nsymbols\nSymbols = upper\nflavour = x\n",
       [](const Loaded& l) { EXPECT_EQ(l.kit.symbols, ""); }},
      {"later equals signs and number signs belong to the value",
       kRequired + "toolchain_url = http://h/x?a=b#c\ntoolchain_sha256 = ABC\ntoolchain_name =  LLVM  x \n",
       [](const Loaded& l) {
         EXPECT_EQ(l.kit.toolchain_url, "http://h/x?a=b#c");
         EXPECT_EQ(l.kit.toolchain_sha256, "ABC");
         EXPECT_EQ(l.kit.toolchain_name, "LLVM  x");
       }},
      {"CR LF line ends and a last line without an end",
       "recomp = r\r\ntoolchain_dir = tc\r\ncompiler = cc\r\nsymbols = s\r\nlink = a b",
       [](const Loaded& l) {
         EXPECT_EQ(l.kit.recomp, "r");
         EXPECT_EQ(l.kit.symbols, "s");
         EXPECT_EQ(l.kit.link, (Words{"a", "b"}));
       }},
      {"a leading CR is not a blank", kRequired + "\rsymbols = s\n",
       [](const Loaded& l) { EXPECT_EQ(l.kit.symbols, ""); }},
      {"relative compiler joined onto the expanded toolchain_dir, whatever the order",
       "compiler = bin/g++\nrecomp = r\nlink = x\ntoolchain_dir = kit:toolchain\n",
       [](const Loaded& l) { EXPECT_EQ(l.kit.compiler, below(l.dir + "/toolchain", "bin/g++")); }},
  };
  tl::test::TempDir temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded loaded = load(temp, c.ini);
    ASSERT_TRUE(loaded.ok) << loaded.error;
    c.check(loaded);
  }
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
  const std::vector<Form> forms = {
      {"C:\\tc\\bin\\g++.exe", true, false}, {"c:/tc/g++.exe", true, false}, {"\\\\server\\share\\g++.exe", true, false},
      {"//server/share/g++", true, true},    {"C:g++.exe", false, false},    {"\\bin\\g++.exe", false, false},
      {"/usr/bin/c++", false, true},         {"1:/x", false, false},         {"bin/g++", false, false},
  };
  tl::test::TempDir temp;
  for (const Form& form : forms) {
    Loaded loaded = load(temp, "recomp = r\ntoolchain_dir = tc\nlink = x\ncompiler = " + form.value + "\n");
    ASSERT_TRUE(loaded.ok) << loaded.error;
    bool absolute = kWindowsPaths ? form.absolute_on_windows : form.absolute_here_otherwise;
    EXPECT_EQ(loaded.kit.compiler, absolute ? form.value : below("tc", form.value)) << form.value;
  }
}

TEST(KitTest, MissingFileAndIncompleteKits) {
  tl::test::TempDir temp;
  BuildKit kit;
  std::string error;
  EXPECT_FALSE(builder::load_build_kit(platform::path_to_utf8(temp.path()), kit, error));
  EXPECT_EQ(error, "build kit not found");

  const std::string incomplete = "build kit settings are incomplete (kit.ini)";
  const std::vector<std::string> inis = {
      "",
      "toolchain_dir = tc\ncompiler = cc\nlink = x\n",
      "recomp = r\ncompiler = cc\nlink = x\n",
      "recomp = r\ntoolchain_dir = tc\nlink = x\n",
      "recomp = r\ntoolchain_dir = tc\ncompiler = cc\n",
      "recomp = r\ntoolchain_dir = tc\ncompiler = cc\nlink =   \n",
      "recomp = r\ntoolchain_dir = tc\ncompiler = cc\nlink = x\nrecomp =\n",
      // A byte-order mark makes the first key unknown.
      "\xEF\xBB\xBFrecomp = r\ntoolchain_dir = tc\ncompiler = cc\nlink = x\n",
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
  EXPECT_FALSE(kit.has_compiler());
  kit.compiler = temp.file("missing/c++");
  EXPECT_FALSE(kit.has_compiler());
  ASSERT_TRUE(tl::test::write_bytes(temp.file("c++"), {1}));
  kit.compiler = temp.file("c++");
  EXPECT_TRUE(kit.has_compiler());
  kit.compiler = platform::path_to_utf8(temp.path());  // any kind of object counts
  EXPECT_TRUE(kit.has_compiler());
  kit.compiler = temp.file("c++/below/a/file");  // a status that cannot be read counts as absent
  EXPECT_FALSE(kit.has_compiler());
}

// The kits shipped in kit/ read as complete kits with the layout they describe.
TEST(KitTest, ReferenceKitsLoad) {
  tl::test::TempDir temp;
  for (const char* name : {"posix", "windows"}) {
    SCOPED_TRACE(name);
    std::vector<uint8_t> ini = platform::read_whole_file(std::string(TL_TEST_SOURCE_DIR) + "/../../kit/" + name +
                                                         "/kit.ini");
    ASSERT_FALSE(ini.empty());
    Loaded loaded = load(temp, std::string(ini.begin(), ini.end()));
    ASSERT_TRUE(loaded.ok) << loaded.error;
    const BuildKit& kit = loaded.kit;
    EXPECT_EQ(kit.toolchain_dir, loaded.dir + "/toolchain");
    EXPECT_TRUE(kit.symbols.empty());
    EXPECT_EQ(kit.link.front(), "{objs}");
    for (const char* lib : {"libggfq_main.a", "libggfq_runtime.a", "libgc_dol.a", "libtl_platform.a"}) {
      EXPECT_NE(std::find(kit.link.begin(), kit.link.end(), loaded.dir + "/runtime/lib/" + lib), kit.link.end())
          << lib;
    }
    for (const std::string& flag : {std::string("-fwrapv"), std::string("-std=c++20"), "-I" + loaded.dir + "/runtime/include"}) {
      EXPECT_NE(std::find(kit.cxxflags.begin(), kit.cxxflags.end(), flag), kit.cxxflags.end()) << flag;
    }
    if (std::string(name) == "posix") {
      EXPECT_EQ(kit.recomp, loaded.dir + "/dolxlate");
      // An absolute path here; a rooted path without a drive on Windows.
      EXPECT_EQ(kit.compiler, kWindowsPaths ? below(kit.toolchain_dir, "/usr/bin/c++") : "/usr/bin/c++");
      EXPECT_TRUE(kit.toolchain_url.empty());
      EXPECT_TRUE(kit.toolchain_sha256.empty());
    } else {
      EXPECT_EQ(kit.recomp, loaded.dir + "/dolxlate.exe");
      EXPECT_EQ(kit.compiler.rfind(kit.toolchain_dir, 0), 0u) << kit.compiler;
    }
  }
}

}  // namespace
