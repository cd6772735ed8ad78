// Differential tests: C programs compiled for the PowerPC 750 run once under
// qemu-ppc and once translated by dolxlate and linked with the reference
// runtime (both built by CMake); their output and exit status must agree.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/runtime/support/guest_programs.h"
#include "tests/support/temp_dir.h"

namespace {

using Program = tl::test::GuestProgram;

// Parses the TL_GUEST_PROGRAMS list into one Program per guest; each becomes one instance of the
// test below, named by its `name`.
std::vector<Program> programs() { return tl::test::parse_guest_programs(TL_GUEST_PROGRAMS); }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Runs `command` through the shell with stdout and stderr sent to files in a fresh temporary
// folder, then reads both back. Status is the exit code, or -1 when system() fails or the child
// did not exit normally (a signal, say), so two crashed runs compare equal as -1.
Outcome run(const std::string& command) {
  tl::test::TempDir dir;
  std::string out = dir.file("out.txt"), err = dir.file("err.txt");
  Outcome r;
  int raw = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
  r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(out);
  r.err = read_file(err);
  return r;
}

class Differential : public testing::TestWithParam<Program> {};

TEST_P(Differential, TranslatedCodeMatchesTheEmulator) {
  const Program& p = GetParam();
  Outcome emulated = run(std::string(TL_QEMU_PPC) + " -cpu 750 '" + p.elf + "'");
  Outcome translated = run("'" + p.translated + "' --data '" + p.data + "'");
  // Stops before comparing when the emulator printed nothing, since two silent runs would
  // otherwise agree without testing anything.
  ASSERT_FALSE(emulated.out.empty()) << "the emulator printed nothing: " << emulated.err;
  EXPECT_EQ(translated.out, emulated.out) << translated.err;
  EXPECT_EQ(translated.status, emulated.status) << translated.err;
  // The emulator's stderr appears only in failure messages, but the translated run must write none
  // at all.
  EXPECT_EQ(translated.err, "");
}

// The name lambda makes each program's name its test's suffix; gtest needs these names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, Differential, testing::ValuesIn(programs()),
                         [](const testing::TestParamInfo<Program>& info) { return info.param.name; });

}  // namespace
