// Translated probe programs that take exceptions through vector code they
// copy into low memory: the registers at entry and after rfi, when an
// interrupt is taken or waits, the video, disc and serial interrupts, the
// vector code as the program patched it, an installed system-call handler,
// threads switched by handlers and by OSSaveContext/OSLoadContext, and the
// programs the runtime must stop with one line. Each probe prints
// "name value" lines; the test knows or computes every value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "disc/disc_image.h"
#include "disc/extract.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kStopStatus = 70;
constexpr uint32_t kBootMsr = 0x00002032u;
constexpr uint32_t kSrr1FromMsr = 0x87C0FFFFu;
constexpr uint32_t kMsrClearedOnEntry = 0x0004EF36u;
constexpr uint32_t kDiscMagic = 0xC2339F3Du;
constexpr double kTicksPerSecond = 40500000.0;
constexpr double kNtscFieldRate = 60000.0 / 1001.0;

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Outcome {
  int status = -1;  // 124 when it ran out of time
  std::string out, err;
};

// `program` on game data extracted from a small disc holding its main.dol,
// whose game id is `id` (the bad-input probe reads its case there). A run
// that does not end in 120 s is killed (a sanitizer build runs the million switches in about 15 s).
Outcome run_probe(const std::string& program, const std::string& dol, const std::string& id = "GQXE7W") {
  tl::test::TempDir dir;
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.id = id;
  std::string bytes = read_text(dol);
  recipe.dol.assign(bytes.begin(), bytes.end());
  std::string image = dir.file("disc.iso"), data = dir.file("game_data"), error;
  EXPECT_TRUE(tl::test::write_disc(recipe, image));
  auto disc = gc::open_disc(image, error);
  EXPECT_TRUE(disc && gc::extract_disc(*disc, data, error, {})) << error;
  std::string out = dir.file("out.txt"), err = dir.file("err.txt");
  int raw = std::system(("cd '" + dir.path().string() + "' && timeout -k 5 120 '" + program + "' --data '" + data +
                         "' >'" + out + "' 2>'" + err + "'")
                            .c_str());
  Outcome r;
  r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_text(out);
  r.err = read_text(err);
  return r;
}

// "name value" lines, the value in hexadecimal; a name twice is an error.
std::map<std::string, uint32_t> values_of(const std::string& out) {
  std::map<std::string, uint32_t> values;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, value;
    if (!(words >> name >> value)) continue;
    EXPECT_EQ(values.count(name), 0u) << "twice: " << name;
    values[name] = uint32_t(std::stoul(value, nullptr, 16));
  }
  return values;
}

bool is_marker(uint32_t v) { return v >= 0xF0000000u && v % 4 == 0; }

// guest.h's mix.
uint32_t mix(uint32_t h, uint32_t v) { return (h ^ v) * 16777619u + (h >> 15); }

// Expectations of one probe's lines: exact values, and names checked
// otherwise by the test (`checked`). Every line the probe prints must be one
// of them, and every one must be there.
struct Expected {
  std::map<std::string, uint32_t> exact;
  std::set<std::string> checked;

  void registers(const std::string& prefix, uint32_t (*value)(uint32_t n)) {
    for (uint32_t n = 14; n <= 31; n++) exact[prefix + std::to_string(n)] = value(n);
  }
};

// Every exact value is there and right.
void expect_values(const std::map<std::string, uint32_t>& got, const Expected& want) {
  for (const auto& [name, value] : want.exact) {
    auto it = got.find(name);
    if (it == got.end()) {
      ADD_FAILURE() << "missing line: " << name;
      continue;
    }
    EXPECT_EQ(it->second, value) << name << std::hex << ": got 0x" << it->second << ", want 0x" << value;
  }
}

// The probe printed exactly the lines the expectations name.
void expect_names(const std::map<std::string, uint32_t>& got, const std::vector<Expected>& wants) {
  std::set<std::string> names;
  for (const Expected& want : wants) {
    for (const auto& entry : want.exact) names.insert(entry.first);
    names.insert(want.checked.begin(), want.checked.end());
  }
  for (const auto& entry : got) EXPECT_EQ(names.count(entry.first), 1u) << "unexpected line: " << entry.first;
  for (const std::string& name : names) EXPECT_EQ(got.count(name), 1u) << "missing line: " << name;
}

// ---- Exceptions delivered to copied vector code --------------------------------

class ExceptionProbe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    outcome_ = new Outcome(run_probe(TL_EXCEPTION_PROBE, TL_EXCEPTION_PROBE_DOL));
    values_ = new std::map<std::string, uint32_t>(values_of(outcome_->out));
  }
  static void TearDownTestSuite() {
    delete outcome_;
    delete values_;
  }
  void SetUp() override { ASSERT_EQ(outcome_->status, 0) << outcome_->err << outcome_->out; }
  static uint32_t value(const std::string& name) {
    auto it = values_->find(name);
    EXPECT_NE(it, values_->end()) << "missing line: " << name;
    return it == values_->end() ? 0 : it->second;
  }
  static Outcome* outcome_;
  static std::map<std::string, uint32_t>* values_;
};
Outcome* ExceptionProbe::outcome_ = nullptr;
std::map<std::string, uint32_t>* ExceptionProbe::values_ = nullptr;

// The interrupted code runs with this MSR: boot's, with EE, ME, FE0, FE1, PM.
constexpr uint32_t kEntryRunMsr = 0xB936u;
uint32_t interrupted_register(uint32_t n) { return 0x52000000u | n << 16 | n * 0x101u; }

Expected entry_expected() {
  Expected want;
  want.exact["entry_runs"] = 1;
  want.exact["entry_srr1"] = kEntryRunMsr & kSrr1FromMsr;
  want.exact["entry_msr"] = kEntryRunMsr & ~kMsrClearedOnEntry;
  want.registers("entry_r", interrupted_register);  // the handler's copy
  want.exact["after_msr"] = kEntryRunMsr;           // rfi restored it from SRR1
  want.exact["after_ctr"] = 0x13572468u;
  want.exact["after_cr"] = 0x07654321u;
  want.registers("after_r", interrupted_register);  // the handler's scribbles stay in its copy
  want.exact["msr_back"] = kBootMsr;
  want.checked.insert("entry_srr0");
  return want;
}

Expected pending_expected() {
  Expected want;
  want.exact = {
      {"held_while_ee_clear", 0},           // expired with EE clear: nothing yet
      {"taken_once_ee_set", 1},             // then once
      {"requests_collapse", 1},             // three requests, one interrupt
      {"mtdec_minus_one_at_once", 1},       // taken at the next safe point
      {"mtdec_from_negative", 1},           // a negative count written again requests nothing
      {"handler_not_nested", 0x21},         // runs << 4 | deepest: the second after the first's rfi
      {"handler_nested_with_ee", 0x22},     // the second inside the first, which set EE
      {"external_then_decrementer", 0x59},  // both pending: 0x500 first
  };
  return want;
}

Expected device_expected() {
  Expected want;
  want.exact = {
      {"di_masked_runs", 0},  // INTMR without DI: the cause shows, nothing comes
      {"di_masked_cause", 0x4},
      {"di_unmasked_runs", 1},  // unmasked: it comes
      {"di_unmasked_status_seen", 0x18},
      {"di_unmasked_status_after", 0x08},  // the handler cleared TCINT, the mask stays
      {"di_read_runs", 1},
      {"di_read_word_in_handler", kDiscMagic},  // the bytes are there when the interrupt comes
      {"di_read_word_after", kDiscMagic},
      {"di_read_cause_after", 0},
      {"si_runs", 1},
      {"si_status_seen", 0xC0000000u},
      {"si_status_after", 0x40000000u},
      {"vi_cause_after", 0},
      {"external_vector", 0x500},
  };
  want.checked = {"vi_frames", "vi_window_ticks"};
  return want;
}

Expected vector_expected() {
  Expected want;
  want.exact = {
      {"decrementer_vector", 0x900},  // li r3,0x900 in the copy at 0x900
      {"repatched_vector", 0x901},    // the copy patched again later
      {"repatched_runs", 0x11},       // other << 4 | decrementer
  };
  return want;
}

Expected syscall_expected() {
  Expected want;
  want.exact = {
      {"sc_result", 5 * 3 + 77},        // r3 * 3 + r0, left in r3 by the handler
      {"sc_r14", 0x4141},               // what the handler's rfi leaves reaches the caller
      {"sc_write_taken", 99 * 3 + 4},   // the write service is the handler's while it is there
      {"sc_msr", kBootMsr},
      {"sc_srr1", kBootMsr & kSrr1FromMsr},
      {"sc_runs", 2},
      {"sc_services_back", 9},  // EBADF: the runtime's write again
  };
  want.checked = {"sc_srr0"};
  return want;
}

TEST_F(ExceptionProbe, RegistersAtEntryAndAfterRfi) {
  expect_values(*values_, entry_expected());
  EXPECT_PRED1(is_marker, value("entry_srr0"));
}

TEST_F(ExceptionProbe, PendingAndMasking) { expect_values(*values_, pending_expected()); }

TEST_F(ExceptionProbe, VideoDiscAndSerialInterruptsAreDelivered) {
  expect_values(*values_, device_expected());
  // Headless, the retrace comes at least at the console's pace in host time
  // (two frames spared for a host that stalls the program; 50 Hz would give
  // five fewer).
  double seconds = value("vi_window_ticks") / kTicksPerSecond;
  EXPECT_GE(seconds, 0.5);
  EXPECT_GE(double(value("vi_frames")), std::floor(seconds * kNtscFieldRate) - 2) << "in " << seconds << " s";
}

TEST_F(ExceptionProbe, VectorCodeAsTheProgramPatchedIt) { expect_values(*values_, vector_expected()); }

TEST_F(ExceptionProbe, InstalledSystemCallHandler) {
  expect_values(*values_, syscall_expected());
  EXPECT_PRED1(is_marker, value("sc_srr0"));
}

TEST_F(ExceptionProbe, PrintsTheseLinesOnly) {
  expect_names(*values_, {entry_expected(), pending_expected(), device_expected(), vector_expected(),
                          syscall_expected()});
}

// ---- Threads switched by handlers ----------------------------------------------

uint32_t churn(uint32_t seed, uint32_t rounds) {
  uint32_t table[64];
  for (uint32_t i = 0; i < 64; i++) table[i] = seed * (i + 1);
  for (uint32_t r = 0; r < rounds; r++) {
    for (uint32_t i = 0; i < 64; i++) table[i] = mix(table[i], table[(i + r) & 63] + r);
  }
  uint32_t h = 0;
  for (uint32_t i = 0; i < 64; i++) h = mix(h, table[i]);
  return h;
}

uint32_t ping(uint32_t index, uint32_t yields) {
  uint32_t acc = index;
  for (uint32_t i = 0; i < yields; i++) acc = mix(acc, i ^ index);
  return acc;
}

TEST(ThreadProbe, PreemptionAndAMillionSwitches) {
  constexpr uint32_t kChurnRounds = 40000, kYields = 500000;
  Outcome r = run_probe(TL_THREAD_PROBE, TL_THREAD_PROBE_DOL);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  std::map<std::string, uint32_t> got = values_of(r.out);
  Expected want;
  want.exact["preempt_picks"] = 0x12312312u;  // round robin through the handler
  for (uint32_t i = 1; i <= 3; i++) {
    std::string n = std::to_string(i);
    want.exact["preempt_result_" + n] = churn(i * 0x9E3779B9u, kChurnRounds);
    want.exact["preempt_stack_ok_" + n] = 1;
    want.checked.insert("preempt_resumed_" + n);
    EXPECT_GE(got["preempt_resumed_" + n], 1u) << "thread " << i << " was never preempted";
  }
  // Each yield is one switch; the program's own context yields once at
  // the start, and each thread once more after it has finished.
  want.exact["yield_switches"] = 2 * kYields + 3;
  want.exact["yield_turn_errors"] = 0;
  for (uint32_t i = 4; i <= 5; i++) {
    std::string n = std::to_string(i);
    want.exact["yield_result_" + n] = ping(i, kYields);
    want.exact["yield_stack_ok_" + n] = 1;
    want.exact["yield_resumed_" + n] = kYields;
  }
  want.exact["back_in"] = 0;
  expect_values(got, want);
  expect_names(got, {want});
}

// ---- Threads switched by OSSaveContext and OSLoadContext --------------------------

uint32_t reloaded_register(uint32_t n) {
  if (n == 20) return 0x20200020u;  // the context's, changed before the load
  if (n == 31) return 0x31310031u;
  return 0x61000000u | n << 16 | n;
}

TEST(ContextProbe, SaveReturnsTwiceAndThreadsTakeTurns) {
  constexpr uint32_t kThreads = 3, kRounds = 5000;
  Outcome r = run_probe(TL_CONTEXT_PROBE, TL_CONTEXT_PROBE_DOL);
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  std::map<std::string, uint32_t> got = values_of(r.out);
  Expected want;
  want.exact["save_r1_is_the_callers"] = 1;
  want.exact["save_gpr3"] = 1;  // what the save returns when loaded
  want.exact["save_srr1"] = kBootMsr;
  want.exact["msr"] = kBootMsr;
  want.exact["save_returns"] = 0x01;  // 0, then 1
  want.exact["reload_returns"] = 1;
  want.registers("reload_r", reloaded_register);
  want.exact["reload_f14_high"] = 0x3FF80000u;  // 1.5 as saved, not the 2.5 set after the save
  want.exact["reload_f14_low"] = 0;
  want.checked.insert("save_srr0");
  EXPECT_PRED1(is_marker, got["save_srr0"]);
  // The program's own context switches to thread 1 once; each round of each
  // thread switches once, and each thread once more when it has finished.
  uint32_t switches = 1 + kThreads * kRounds + kThreads;
  want.exact["threads_back_in"] = 0;
  want.exact["threads_done"] = kThreads;
  want.exact["threads_switches"] = switches;
  want.exact["threads_save_ones"] = switches - kThreads;  // all but the three first runs
  for (uint32_t i = 1; i <= kThreads; i++) {
    std::string n = std::to_string(i);
    uint32_t acc = i, sum = i;
    for (uint32_t k = 0; k < kRounds; k++) {
      acc = mix(acc, k * i);
      sum += k & 7;
    }
    want.exact["thread_result_" + n] = acc;
    want.exact["thread_float_" + n] = sum;  // kept in floating-point registers across switches
    want.exact["thread_stack_ok_" + n] = 1;
  }
  expect_values(got, want);
  expect_names(got, {want});
}

// ---- Programs the runtime stops ----------------------------------------------------

struct BadCase {
  const char* name;
  int number;              // the game id's maker code
  const char* stop;        // the one line on standard error, without "ggfq: " and the newline
  bool prefix = false;     // only the line's start is known
};

const BadCase kBadCases[] = {
    {"rfi_to_no_code", 0, "no translated function starts at 0x80001234 (called with LR 0x", true},
    {"rfi_to_an_unmade_marker", 1,
     "rfi to 0xFFFFFFF0, a resume marker that names no suspended flow (resumed already, or never made)"},
    {"rfi_to_a_used_marker", 2, nullptr},  // the marker the probe printed
    {"decrementer_without_vector_code", 3,
     "the decrementer exception (vector 0x900) was taken, but the program has put no code at 0x80000900"},
    {"external_without_vector_code", 4,
     "the external interrupt (vector 0x500) was taken, but the program has put no code at 0x80000500"},
    {"video_interrupt_storm", 5,
     "interrupt storm: the external interrupt's cause (INTSR & INTMR = 0x00000100) was still set after 100000 "
     "handler runs in a row; its handler never clears it"},
    {"disc_interrupt_storm", 6,
     "interrupt storm: the external interrupt's cause (INTSR & INTMR = 0x00000004) was still set after 100000 "
     "handler runs in a row; its handler never clears it"},
    {"handler_returns", 7,
     "the handler of the decrementer exception (vector 0x900) returned instead of ending with rfi"},
    {"vector_code_not_run", 8,
     "vector code at 0x80000900: instruction 0xFC22182A at 0x80000900 is not one the runtime runs"},
    {"threads_never_resumed", 9,
     "more than 256 guest contexts alive at once (threads and interrupt handlers' runs)"},
    {"new_context_stack_outside_ram", 10,
     "OSLoadContext of the context at 0x80002000: its stack pointer r1 = 0x7FFFF000 lies outside RAM"},
    {"saved_context_stack_outside_ram", 11,
     "OSLoadContext of the context at 0x80002000: its stack pointer r1 = 0x7FFFF000 lies outside RAM"},
    {"context_srr0_nowhere", 12,
     "OSLoadContext of the context at 0x80002000: its SRR0 0x80001234 is neither translated code nor a saved "
     "context"},
};

class BadInput : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInput, StopsWithOneLine) {
  const BadCase& c = GetParam();
  char id[8];
  std::snprintf(id, sizeof id, "GQXE%02d", c.number);
  Outcome r = run_probe(TL_BAD_PROBE, TL_BAD_PROBE_DOL, id);
  EXPECT_EQ(r.status, kStopStatus) << r.err << r.out;
  EXPECT_EQ(r.out.find("not_stopped"), std::string::npos) << r.out;
  std::string want;
  if (c.stop) {
    want = std::string("ggfq: ") + c.stop;
  } else {
    std::map<std::string, uint32_t> got = values_of(r.out);
    ASSERT_EQ(got.count("marker"), 1u) << r.out;
    char line[160];
    std::snprintf(line, sizeof line,
                  "ggfq: rfi to 0x%08X, a resume marker that names no suspended flow (resumed already, or never made)",
                  got["marker"]);
    want = line;
  }
  if (c.prefix) {
    EXPECT_EQ(r.err.rfind(want, 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() < 2 ? 0 : r.err.size() - 2), ")\n") << r.err;
  } else {
    EXPECT_EQ(r.err, want + "\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(kBadCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
