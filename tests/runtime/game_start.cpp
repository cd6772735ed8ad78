// The game executable's start, outside the translated code: its command
// line, its log beside it, the installation folder's lock and its start-up
// errors. Each case runs a copy of a translated program in a folder of its
// own, as the installation folder holds TinLantern-Game.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/folder_lock.h"
#include "tests/runtime/support/guest_programs.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Program = tl::test::GuestProgram;

// Parses the guest program list that TL_GUEST_PROGRAMS holds; each call parses it afresh, and each
// test takes its translated binary and data folder from the result.
std::vector<Program> programs() { return tl::test::parse_guest_programs(TL_GUEST_PROGRAMS); }

// Reads a whole file as bytes; a file that cannot be opened gives an empty string, since the
// failed stream yields an empty iterator range.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One game run: its exit status, or -1 when it did not exit normally, plus its captured standard
// output and standard error.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Writes v big-endian into the four bytes at `at`, so 0x10000 becomes 00 01 00 00; the vector must
// already hold at + 4 bytes.
void put_be32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}

// The system files of a disc beside main.dol, with a hand-made file table of
// 200k nested folders (2.4 MB): each folder holds every entry after it.
void add_nested_file_table(const fs::path& data) {
  // 200001 entries of 12 bytes give 2,400,012 bytes, the 2.4 MB of the table.
  constexpr uint32_t kEntries = 200001;
  std::vector<uint8_t> fst(size_t(kEntries) * 12);
  for (uint32_t i = 0; i < kEntries; i++) {
    // Each entry's first byte is 1 and its name offset in bytes 1 to 3 stays zero, so every name
    // points at the "d" appended below; offset 8 gets kEntries, the end index every folder shares.
    fst[size_t(i) * 12] = 1;
    put_be32(fst, size_t(i) * 12 + 8, kEntries);
  }
  // The name table after the entries: one name, "d", NUL-terminated.
  fst.push_back('d');
  fst.push_back(0);
  // Only the words at 0x420 to 0x42C of boot.bin are filled; the two words after the fst.bin
  // offset both get the table's length.
  std::vector<uint8_t> boot(0x440, 0);
  put_be32(boot, 0x420, 0x10000);  // main.dol
  put_be32(boot, 0x424, 0x20000);  // fst.bin
  put_be32(boot, 0x428, uint32_t(fst.size()));
  put_be32(boot, 0x42C, uint32_t(fst.size()));
  // ASSERT_TRUE in a void helper returns only from this helper, so the calling case goes on after
  // a failed write.
  ASSERT_TRUE(tl::test::write_bytes((data / "sys/boot.bin").string(), boot));
  ASSERT_TRUE(tl::test::write_bytes((data / "sys/bi2.bin").string(), std::vector<uint8_t>(0x2000, 0)));
  ASSERT_TRUE(tl::test::write_bytes((data / "sys/apploader.img").string(), std::vector<uint8_t>(0x20, 0)));
  ASSERT_TRUE(tl::test::write_bytes((data / "sys/fst.bin").string(), fst));
}

// The game's copy in `dir`/game, started from `dir` with `arguments`.
class GameStart : public ::testing::Test {
 protected:
  // Two programs are needed: the first runs as the game, and the second only supplies a foreign
  // main.dol; the game is copied into dir/game under the name the usage text shows.
  void SetUp() override {
    list_ = programs();
    ASSERT_GE(list_.size(), 2u);
    fs::create_directory(folder());
    fs::copy_file(list_[0].translated, game());
  }

  fs::path folder() const { return dir_.path() / "game"; }
  fs::path game() const { return folder() / "TinLantern-Game"; }
  // game.log lies in the game's own folder, one level below the working folder run() starts from.
  std::string log() const { return read_file(folder() / "game.log"); }

  // Runs the copy through the shell from dir_, with DISPLAY and WAYLAND_DISPLAY removed so the
  // game sees no display, and both streams sent to files that are read back afterwards.
  Outcome run(const std::string& arguments) const {
    const fs::path out = dir_.path() / "out.txt", err = dir_.path() / "err.txt";
    const std::string command = "cd '" + dir_.path().string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY '" +
                                game().string() + "' " + arguments + " >'" + out.string() + "' 2>'" +
                                err.string() + "'";
    const int raw = std::system(command.c_str());
    Outcome r;
    // -1 stands both for a failed std::system and for a child that did not exit normally, such as
    // one ended by a signal.
    r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(out);
    r.err = read_file(err);
    return r;
  }

  // The single quotes keep a path that contains spaces as one shell argument.
  std::string data_arguments(const std::string& data) const { return "--data '" + data + "'"; }

  // What the program does from its build folder.
  Outcome normal_run() const {
    Outcome r;
    // Runs the build folder's own binary with its own data, drops standard error and collects
    // standard output through the pipe; later tests compare their status and output with this
    // result.
    const std::string command = "'" + list_[0].translated + "' --data '" + list_[0].data + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) r.out.append(buffer, n);
    const int raw = pclose(pipe);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
  }

  tl::test::TempDir dir_;
  std::vector<Program> list_;
};

// Each case checks that the usage starts with its fixed first line and names every option, the
// screenshot variable, the log and the message box; it goes to stdout for --help and to stderr
// otherwise, and the other stream stays empty.
TEST_F(GameStart, HelpPrintsTheUsageAndABadCommandLineGivesItWithTwo) {
  struct Case {
    const char* what;
    std::string arguments;
    int status;
    bool usage_on_stdout;
  };
  const std::string data = data_arguments(list_[0].data);
  const Case cases[] = {
      {"--help", "--help", 0, true},
      {"--help after the data", data + " --help", 0, true},
      {"nothing", "", 2, false},
      {"--data without a folder", "--data", 2, false},
      {"an unknown option", "--bogus " + data, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Outcome r = run(c.arguments);
    EXPECT_EQ(r.status, c.status);
    const std::string& usage = c.usage_on_stdout ? r.out : r.err;
    // rfind from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(usage.rfind("usage: TinLantern-Game --data DIR [--fullscreen]\n", 0), 0u) << usage;
    for (const char* part : {"--data DIR", "--fullscreen", "--help", "GGFQ_SCREENSHOT=", "game.log", "message box"})
      EXPECT_NE(usage.find(part), std::string::npos) << part;
    EXPECT_EQ(c.usage_on_stdout ? r.err : r.out, "");
  }
}

// Each case damages a fresh copy of the data, then expects a single line on stderr that also makes
// up the whole log.
TEST_F(GameStart, AStartErrorIsOneLineInGameLogAndEndsWithOne) {
  struct Case {
    const char* what;
    void (*damage)(const fs::path& data, const Program& other);
    std::string line_start, line_part;
  };
  const Case cases[] = {
      {"no game data", [](const fs::path& data, const Program&) { fs::remove_all(data); },
       "error: the game data has no sys/main.dol (game data: ", ""},
      {"main.dol not a DOL",
       [](const fs::path& data, const Program&) {
         ASSERT_TRUE(tl::test::write_bytes((data / "sys/main.dol").string(), std::vector<uint8_t>(64, 0xFF)));
       },
       "error: ", "/sys/main.dol: "},
      {"main.dol of another build (its entry moved)",
       [](const fs::path& data, const Program&) {
         std::string dol = read_file(data / "sys/main.dol");
         dol[0xE3] = char(dol[0xE3] + 4);  // the entry point's low byte
         std::ofstream(data / "sys/main.dol", std::ios::binary) << dol;
       },
       "error: ", "/sys/main.dol does not match this build (entry 0x"},
      {"a hand-made file table of 200k nested folders",
       [](const fs::path& data, const Program&) { add_nested_file_table(data); },
       "error: sys/fst.bin is corrupt (entry 2049 has a path longer than 4096 bytes)", ""},
      {"a stop while running: another program's main.dol under this code",
       [](const fs::path& data, const Program& other) {
         fs::copy_file(fs::path(other.data) / "sys/main.dol", data / "sys/main.dol",
                       fs::copy_options::overwrite_existing);
       },
       "ggfq: ", ""},
      {"main.dol a link to a file elsewhere",
       [](const fs::path& data, const Program&) {
         fs::rename(data / "sys/main.dol", data.parent_path() / "main.dol");
         fs::create_symlink(data.parent_path() / "main.dol", data / "sys/main.dol");
       },
       "error: the game data's sys/main.dol is a symbolic link", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path data = dir_.path() / "game_data";
    fs::remove_all(data);
    // A new copy for each case, so one case's damage never carries into the next.
    fs::copy(list_[0].data, data, fs::copy_options::recursive);
    // Cases that need no other program ignore the second argument.
    c.damage(data, list_[1]);
    // The log is made anew each run.
    std::ofstream(folder() / "game.log") << "a line of the run before\n";
    const Outcome r = run(data_arguments(data.string()));
    // A stop while running gives a runtime message and some nonzero status, not the fixed 1 of a
    // start error.
    if (c.line_start == "ggfq: ") {
      EXPECT_NE(r.status, 0);
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(r.err.rfind(c.line_start, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.line_part), std::string::npos) << r.err;
    // The first newline must be the last character, so stderr holds exactly one line.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    // The log was seeded with a stale line, so equality shows that it is rewritten and not
    // appended.
    EXPECT_EQ(log(), r.err);
  }
}

// An exclusive hold on the folder makes the game refuse with status 1; a shared hold lets it run
// exactly as the reference run does.
TEST_F(GameStart, AnInstallOrBuildHoldingTheFolderStopsTheGameAnotherGameDoesNot) {
  const Outcome normal = normal_run();
  // The comparisons below only mean something if the reference run prints output.
  ASSERT_FALSE(normal.out.empty());
  const std::string arguments = data_arguments(list_[0].data);
  struct Case {
    const char* what;
    bool exclusive;
  };
  for (const Case& c : {Case{"an install or build", true}, Case{"another game", false}}) {
    SCOPED_TRACE(c.what);
    // holder is local to the loop body, so it is destroyed before the next case and before the
    // runs after the loop.
    platform::FolderLock holder;
    std::string error;
    // The test must take the lock itself first, so Taken is required before the game starts.
    ASSERT_EQ(c.exclusive ? holder.try_lock(folder().string(), error) : holder.try_lock_shared(folder().string(), error),
              platform::FolderLock::Result::Taken)
        << error;
    const Outcome r = run(arguments);
    if (c.exclusive) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      // The refusal text goes to stderr and to the log alike.
      EXPECT_EQ(r.err, "error: an install or build is running in this folder; wait for it to finish\n");
      EXPECT_EQ(log(), r.err);
    } else {
      EXPECT_EQ(r.status, normal.status) << r.err;
      EXPECT_EQ(r.out, normal.out);
      EXPECT_EQ(r.err, "");
    }
  }
  // Once the task has ended, the game runs, with --fullscreen too (no
  // display here: the same run).
  for (const std::string& more : {std::string(), std::string(" --fullscreen")}) {
    // The plain arguments and the " --fullscreen" suffix must each give the reference status and
    // output.
    const Outcome after = run(arguments + more);
    EXPECT_EQ(after.status, normal.status) << after.err;
    EXPECT_EQ(after.out, normal.out);
  }
}

// The game must still run when it can create neither its log nor its lock file, only writing
// warnings to stderr.
TEST_F(GameStart, AFolderThatTakesNeitherLogNorLockStillRunsTheGame) {
  const Outcome normal = normal_run();
  // Folders in the places of both files, as a folder the game cannot write
  // would refuse them.
  fs::create_directory(folder() / "game.log");
  // A folder named tinlantern.lock makes creating the lock file fail.
  fs::create_directory(folder() / "tinlantern.lock");
  const Outcome r = run(data_arguments(list_[0].data));
  EXPECT_EQ(r.status, normal.status) << r.err;
  EXPECT_EQ(r.out, normal.out);
  const std::string where = folder().string();
  // The log warning comes first and the lock warning right after it, each giving its reason in
  // parentheses.
  EXPECT_EQ(r.err.rfind("ggfq: cannot create " + where + "/game.log (", 0), 0u) << r.err;
  EXPECT_NE(r.err.find("); messages go to standard error only\nggfq: cannot lock " + where + "/tinlantern.lock ("),
            std::string::npos)
      << r.err;
  const std::string end = "; the game runs without it\n";
  // std::min keeps substr in range when stderr is shorter than the expected ending.
  EXPECT_EQ(r.err.substr(r.err.size() - std::min(r.err.size(), end.size())), end) << r.err;
}

}  // namespace
