/*
 * Runs run_discutil end to end with argument vectors, captures standard output and standard error
 * in files inside a per-test temporary folder, and compares exit codes and exact text. Each test
 * first builds a disc or DOL image with the test builders, then runs info, verify, extract, dol or
 * --version on it. The fixture passes program_dir so that verify's lookup of a default list next
 * to the program can be controlled. One test changes the process's current folder for each case
 * and restores it after every run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "disc/bytes.h"
#include "disc/sha1.h"
#include "platform/path_text.h"
#include "platform/platform.h"
#include "tests/support/disc_builder.h"
#include "tests/support/dol_builder.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/discutil_output.h"
#include "tl_version.h"
#include "tools/discutil/commands.h"

namespace {

namespace fs = std::filesystem;

// Expected on standard error, with exit code 2, whenever the command line itself is malformed.
const char kUsage[] = "usage: discutil info|verify|extract|dol <file> [args]\n";
using tl::test::discutil::kUnverified;

// code stays -1 when a capture file could not be created, so every expected code then fails.
struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

using tl::test::discutil::slurp;

// Hex SHA-1 of the whole image, in the same form verify prints on its sha1 line and a list line
// must carry.
std::string sha1_hex(const std::vector<uint8_t>& bytes) {
  gc::Sha1 sha;
  sha.update(bytes.data(), bytes.size());
  return gc::to_hex(sha.finish());
}

// Every argument is widened to match %08X, %u and %llu in the one format it serves; text beyond
// 255 characters would be cut off.
std::string format(const char* fmt, unsigned a, unsigned b, unsigned c, unsigned long long d) {
  char line[256];
  std::snprintf(line, sizeof line, fmt, a, b, c, d);
  return line;
}

struct Discutil : ::testing::Test {
  tl::test::TempDir dir;
  // Non-ASCII image name: arguments reach the library as UTF-8.
  std::string image = dir.file("sch\xC3\xB6ne Disk \xE6\x97\xA5.iso");

  // The folder discutil takes as its own (where verify also looks for
  // known_dumps.txt); none is there unless a test makes it.
  std::string program_dir = dir.file("program");

  // Both capture files are reopened with "w+b" on each call, which empties the previous run's
  // output and allows slurp to rewind and read back what was written. The program name is put
  // first as argv[0].
  Outcome run(std::vector<std::string> args) {
    args.insert(args.begin(), "discutil");
    std::FILE* out = platform::open_file(dir.file("stdout.txt"), "w+b");
    std::FILE* err = platform::open_file(dir.file("stderr.txt"), "w+b");
    Outcome result;
    if (!out || !err) {
      ADD_FAILURE() << "cannot create capture files";
    } else {
      result.code = run_discutil(args, out, err, program_dir);
      result.out = slurp(out);
      result.err = slurp(err);
    }
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    return result;
  }

  // Overwrites the one image path of the fixture and returns the bytes so tests can hash them or
  // compare sizes against the recipe.
  std::vector<uint8_t> write(const tl::test::DiscRecipe& recipe) {
    std::vector<uint8_t> bytes = tl::test::build_disc_bytes(recipe);
    EXPECT_TRUE(tl::test::write_bytes(image, bytes));
    return bytes;
  }
};

// Exit 1 with an open error where the image is missing, even for the unknown command "frob", while
// "frob" on an existing image is a usage error. A missing DOL is reported as too small for its
// header.
TEST_F(Discutil, UsageErrorsAndUnknownCommands) {
  write(tl::test::small_disc());
  const std::string missing = dir.file("missing.iso");
  const struct {
    std::vector<std::string> args;
    int code;
    std::string err;
  } cases[] = {
      {{}, 2, kUsage},
      {{"info"}, 2, kUsage},
      {{"frob", image}, 2, kUsage},
      {{"INFO", image}, 2, kUsage},
      {{"extract", image}, 2, kUsage},
      {{"frob", missing}, 1, "error: Could not open file: " + missing + "\n"},
      {{"info", missing}, 1, "error: Could not open file: " + missing + "\n"},
      {{"extract", missing}, 1, "error: Could not open file: " + missing + "\n"},
      {{"dol", missing}, 1, "error: DOL is smaller than its header\n"},
  };
  // No case may write anything to standard output.
  for (const auto& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.code, c.code) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.args);
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
  }
}

// --version answers alone with exit 0, even when an image path follows it.
TEST_F(Discutil, VersionWinsOverOtherArguments) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, std::vector<std::string>{"--version", image}}) {
    Outcome r = run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, std::string("discutil (Tin Lantern) ") + TL_VERSION + "\n");
    EXPECT_EQ(r.err, "");
  }
}

// The count line counts only files: 6496 + 8 + 1234567 = 1241071 bytes over 3 files, while the two
// folders are listed but not counted.
TEST_F(Discutil, InfoPrintsHeaderFormatAndFileList) {
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.disc_number = 1;
  recipe.revision = 2;
  recipe.files.push_back({"data/saves", {}, true});
  recipe.files.push_back({"z\xC3\xBCrich.bin", std::vector<uint8_t>(1234567, 1)});
  const tl::test::DiscLayout layout = tl::test::layout_disc(recipe);
  write(recipe);

  Outcome r = run({"info", image});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "id GQXE7W  disc 1  rev 2  title \"Gallant Gus: Far Quest\"\n"
                   "format ISO (uncompressed)\n" +
                       format("dol @%08X  fst @%08X (%u bytes)  image %llu bytes\n", layout.dol_offset,
                              layout.fst_offset, layout.fst_size, layout.image_size) +
                       "3 files, 1241071 bytes\n"
                       "  f       6496  opening.bnr\n"
                       "  d          0  data\n"
                       "  f          8  data/config.txt\n"
                       "  d          0  data/saves\n"
                       "  f    1234567  z\xC3\xBCrich.bin\n");

  // "0 files, 0 bytes\n" is exactly the last 17 characters.
  recipe.files.clear();
  write(recipe);
  r = run({"info", image});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.substr(r.out.size() - 17), "0 files, 0 bytes\n");
}

// Progress goes to standard error as "\rhashing NN%" updates, so only its start and end are
// compared.
TEST_F(Discutil, VerifyReportsEveryOutcome) {
  const std::vector<uint8_t> bytes = write(tl::test::standard_disc());
  const std::string digest = sha1_hex(bytes);

  // No list at that path: an empty list, so the game is at best unverified.
  Outcome r = run({"verify", image, dir.file("no list.txt")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "status : Recognized (unverified dump)\nid     : GQXE7W\ntitle  : Gallant Gus: Far Quest\n"
                   "sha1   : " + digest + "\n" + kUnverified + "\n");
  const std::string note = "note: no " + dir.file("no list.txt") + "; no dump is known\n";
  // The note plus "\rhashing " is 9 characters longer than the note and the tail "\rhashing
  // 100%\n" is 14, so at least 15 more characters keep both substr calls in range.
  ASSERT_GE(r.err.size(), note.size() + 15);
  EXPECT_EQ(r.err.substr(0, note.size() + 9), note + "\rhashing ");
  EXPECT_EQ(r.err.substr(r.err.size() - 14), "\rhashing 100%\n");

  const std::string list = dir.file("l\xC3\xAFst.txt");
  // A list line is id|sha1|label; the label is shown after "Verified: ".
  const std::string line = "GQXE7W|" + digest + "|Retail 1.0\n";
  ASSERT_TRUE(tl::test::write_bytes(list, std::vector<uint8_t>(line.begin(), line.end())));
  r = run({"verify", image, list});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "status : Verified\nid     : GQXE7W\ntitle  : Gallant Gus: Far Quest\nsha1   : " + digest +
                       "\nVerified: Retail 1.0\n");


  // A different id gives exit 1 with an empty sha1 line, and standard error holds only the closing
  // newline, with no hashing progress.
  tl::test::DiscRecipe other = tl::test::small_disc();
  other.id = "GXYZ01";
  other.title = "Another Game";
  write(other);
  r = run({"verify", image, list});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "status : Wrong game\nid     : GXYZ01\ntitle  : Another Game\nsha1   : \n"
                   "This disc is \"Another Game\" (GXYZ01), not Gallant Gus: Far Quest.\n");
  EXPECT_EQ(r.err, "\n");

  // An image that cannot be opened is still reported on standard output, as an invalid disc with
  // the open error.
  r = run({"verify", dir.file("missing.iso"), list});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "status : Not a valid disc\nid     : \ntitle  : \nsha1   : \nCould not open file: " +
                       dir.file("missing.iso") + "\n");
  EXPECT_EQ(r.err, "\n");
}

// Without a list argument, known_dumps.txt in the current folder is used;
// when it cannot be read there, standard error says so and the one next to
// the program is used.
TEST_F(Discutil, VerifyFindsTheDefaultListHereOrNextToTheProgram) {
  const std::string digest = sha1_hex(write(tl::test::standard_disc()));
  const std::string line = "GQXE7W|" + digest + "|Retail 1.0\n";
  const std::vector<uint8_t> list(line.begin(), line.end());
  const std::string here = dir.file("here");
  const std::string beside = program_dir + "/known_dumps.txt";
  enum Place { kNone, kList, kFolder };
  const struct {
    const char* what;
    Place in_current, next_to_program;
    const char* status;
    std::string note;
  } cases[] = {
      {"in the current folder", kList, kList, "Verified", ""},
      {"next to the program only", kNone, kList, "Verified",
       "note: no known_dumps.txt in the current folder; using " + beside + "\n"},
      {"a folder in the current folder", kFolder, kList, "Verified",
       "note: not a regular file: known_dumps.txt; using " + beside + "\n"},
      {"nowhere", kNone, kNone, "Recognized (unverified dump)",
       "note: no known_dumps.txt in the current folder, and no " + beside + "; no dump is known\n"},
      {"a folder next to the program", kNone, kFolder, "Recognized (unverified dump)",
       "note: no known_dumps.txt in the current folder, and not a regular file: " + beside +
           "; no dump is known\n"},
  };
  // Restored after each run, so that relative paths in later cases and tests resolve as before.
  const fs::path previous = fs::current_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both folders are rebuilt for every case so that no list or folder is left over from the
    // previous case.
    for (const std::string& folder : {here, program_dir}) {
      fs::remove_all(folder);
      fs::create_directories(folder);
    }
    auto place = [&](const std::string& path, Place what) {
      if (what == kList) ASSERT_TRUE(tl::test::write_bytes(path, list));
      if (what == kFolder) fs::create_directory(path);
    };
    place(here + "/known_dumps.txt", c.in_current);
    place(beside, c.next_to_program);
    fs::current_path(here);
    const Outcome r = run({"verify", image});
    fs::current_path(previous);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), std::string("status : ") + c.status);
    // The note is everything before the first '\r' of the progress text; an empty note means
    // standard error starts with progress.
    EXPECT_EQ(r.err.substr(0, r.err.find('\r')), c.note);
  }
}

// A Latin-1 image name: read as given where the system takes bytes, and
// shown with the stray byte escaped where it cannot be opened.
TEST_F(Discutil, AnImageNameThatIsNotUtf8IsReadAsGivenAndShownEscaped) {
  const std::vector<uint8_t> bytes = tl::test::build_disc_bytes(tl::test::standard_disc());
  const std::string latin1 = dir.file("sch\xF6n.iso");
  // Only where the platform can open a name holding this byte; the error message check below runs
  // everywhere.
  if (platform::is_openable_path(latin1)) {
    ASSERT_TRUE(tl::test::write_bytes(latin1, bytes));
    const Outcome r = run({"verify", latin1, dir.file("no list.txt")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "status : Recognized (unverified dump)");
    EXPECT_EQ(run({"info", latin1}).code, 0);
  }
  const std::string gone = dir.file("gone\xF6.iso");
  const Outcome r = run({"info", gone});
  EXPECT_EQ(r.code, 1);
  // The byte that is not UTF-8 appears as the four characters \xF6 in the message.
  EXPECT_EQ(r.err, "error: Could not open file: " + dir.file("gone\\xF6.iso") + "\n");
}

TEST_F(Discutil, ExtractWritesTheFolderAndReportsFailures) {
  const tl::test::DiscRecipe recipe = tl::test::standard_disc();
  write(recipe);
  const std::string folder = dir.file("\xC3\xBC" "bung/ausgabe");
  Outcome r = run({"extract", image, folder});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  // "\rextracting " is exactly 12 characters, and "\rextracting 100%\n" is the last 17.
  EXPECT_EQ(r.err.substr(0, 12), "\rextracting ");
  EXPECT_EQ(r.err.substr(r.err.size() - 17), "\rextracting 100%\n");
  // The extracted file must have the size of the recipe's eighth file entry.
  EXPECT_EQ(fs::file_size(platform::path_from_utf8(folder + "/files/movies/intro.thp")), recipe.files[7].data.size());
  EXPECT_TRUE(fs::exists(platform::path_from_utf8(folder + "/sys/main.dol")));

  tl::test::DiscRecipe empty = tl::test::small_disc();
  empty.files.clear();
  write(empty);
  r = run({"extract", image, dir.file("empty")});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "\n");  // nothing to count, no percentage

  tl::test::DiscRecipe unsafe = tl::test::small_disc();
  // A file named ".." must not be written outside the output folder; the error follows progress
  // text, so it is located with find.
  unsafe.files.push_back({"..", {1}});
  write(unsafe);
  r = run({"extract", image, dir.file("unsafe")});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err.substr(r.err.find("error: ")),
            "error: Could not create .. (unsafe name in the file system table)\n");
}

// DOL headers hold three tables, file offsets at 0x00, addresses at 0x48 and sizes at 0x90, each
// with 18 four-byte slots: 7 text slots, then 11 data slots. Listing labels give the slot within
// its kind, so overall slot 17 prints as D10.
TEST_F(Discutil, DolListsSectionsBySlotWithinTheirKind) {
  tl::test::DolRecipe recipe;
  recipe.sections = {
      {true, 0x80003100u, std::vector<uint8_t>(0x20, 0x60)},
      {true, 0x80004000u, std::vector<uint8_t>(0x44, 0x60)},
      {false, 0x80005000u, std::vector<uint8_t>(0x10, 1)},
      {false, 0x80006000u, std::vector<uint8_t>(0x08, 2)},
  };
  recipe.bss_address = 0x80007000u;
  recipe.bss_size = 0x1A0u;
  recipe.entry = 0x80003104u;
  std::vector<uint8_t> dol = tl::test::build_dol(recipe);
  // Move text slot 1 to slot 4 and data slot 1 (slot 8) to data slot 10 (slot 17).
  auto move_slot = [&](int from, int to) {
    // The source slot is cleared in every table, leaving a gap that the listing must skip.
    for (int table : {0x00, 0x48, 0x90}) {
      gc::store_be32(&dol[table + 4 * to], gc::load_be32(&dol[table + 4 * from]));
      gc::store_be32(&dol[table + 4 * from], 0);
    }
  };
  move_slot(1, 4);
  move_slot(8, 17);
  const std::string path = dir.file("m\xC3\xA4in.dol");
  ASSERT_TRUE(tl::test::write_bytes(path, dol));

  Outcome r = run({"dol", path});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "entry 80003104  bss 80007000+1A0\n"
            "  T0   file 00000100  addr 80003100  size 00000020\n"
            "  T4   file 00000120  addr 80004000  size 00000044\n"
            "  D0   file 00000180  addr 80005000  size 00000010\n"
            "  D10  file 000001A0  addr 80006000  size 00000008\n");

  // 0x80009000 lies past every section and past the bss end at 0x800071A0, so the DOL is refused
  // with exit 1 and no listing.
  recipe.entry = 0x80009000u;
  ASSERT_TRUE(tl::test::write_bytes(path, tl::test::build_dol(recipe)));
  r = run({"dol", path});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "error: DOL entry point is not inside a section\n");
}

}  // namespace
