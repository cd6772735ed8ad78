// Translated probe programs on discs the test builds: the boot state they
// find at their entry point, and the interrupt status bits of the processor
// interface and the video, disc and serial interfaces as polling sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "disc/bytes.h"
#include "disc/disc_image.h"
#include "disc/extract.h"
#include "platform/platform.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> read_bytes(const std::string& path) {
  std::string text = read_text(path);
  return std::vector<uint8_t>(text.begin(), text.end());
}

struct Outcome {
  int status = -1;
  std::string out, err;
};

Outcome run_game(const std::string& program, const std::string& data, const tl::test::TempDir& dir) {
  std::string out = dir.file("out.txt"), err = dir.file("err.txt");
  int raw = std::system(("'" + program + "' --data '" + data + "' >'" + out + "' 2>'" + err + "'").c_str());
  Outcome r;
  r.status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_text(out);
  r.err = read_text(err);
  return r;
}

// Game data extracted from a disc holding the probe's main.dol, or only the
// main.dol without a disc.
std::string make_game_data(const tl::test::TempDir& dir, const std::string& dol, tl::test::DiscRecipe* recipe) {
  std::string data = dir.file("game_data");
  if (!recipe) {
    std::filesystem::create_directories(dir.path() / "game_data" / "sys");
    EXPECT_TRUE(tl::test::write_bytes(data + "/sys/main.dol", read_bytes(dol)));
    return data;
  }
  recipe->dol = read_bytes(dol);
  std::string image = dir.file("disc.iso");
  EXPECT_TRUE(tl::test::write_disc(*recipe, image));
  std::string error;
  auto disc = gc::open_disc(image, error);
  EXPECT_TRUE(disc) << error;
  if (disc) {
    EXPECT_TRUE(gc::extract_disc(*disc, data, error, {})) << error;
  }
  return data;
}

// "name value" lines.
std::map<std::string, std::string> fields_of(const std::string& out) {
  std::map<std::string, std::string> fields;
  std::istringstream in(out);
  std::string name, value;
  while (in >> name >> value) fields[name] = value;
  return fields;
}

std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

// The probes' digest (guest.h's mix over the bytes).
uint32_t digest(const std::vector<uint8_t>& bytes) {
  uint32_t h = 2166136261u;
  for (uint8_t b : bytes) h = (h ^ b) * 16777619u + (h >> 15);
  return h;
}

// ---- Boot state ----------------------------------------------------------------

struct BootCase {
  const char* name;
  bool disc;
  uint32_t fst_max_size;       // the header's maximum (0: the table's own size)
  uint32_t simulated_size;     // bi2 +0x04 (0: bi2 leaves it 0)
};

const BootCase kBootCases[] = {
    {"no_disc", false, 0, 0},
    {"small_disc", true, 0, 0},
    {"roomy_file_table", true, 0x12345, 0x01000000u},
    {"bi2_size_beyond_ram", true, 0x400, 0x02000000u},
};

class BootState : public ::testing::TestWithParam<BootCase> {};

// Seconds from 2000-01-01 00:00 to now in the host's local time.
int64_t local_seconds_since_2000() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return int64_t(timegm(&local)) - 946684800;
}

TEST_P(BootState, LowMemoryAndRegistersAtEntry) {
  const BootCase& c = GetParam();
  tl::test::TempDir dir;
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.fst_max_size = c.fst_max_size;
  recipe.bi2.assign(0x2000, 0);
  for (size_t i = 0; i < recipe.bi2.size(); i++) recipe.bi2[i] = uint8_t(i * 7 + 3);
  gc::store_be32(&recipe.bi2[4], c.simulated_size);
  std::string data = make_game_data(dir, TL_BOOT_PROBE_DOL, c.disc ? &recipe : nullptr);

  int64_t before = local_seconds_since_2000();
  Outcome r = run_game(TL_BOOT_PROBE, data, dir);
  int64_t after = local_seconds_since_2000();
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> got = fields_of(r.out);

  std::map<std::string, std::string> want = {
      {"boot_magic", "0d15ea5e"},    {"version", "00000001"},       {"memory_size", "01800000"},
      {"console_type", "00000003"},  {"arena_low", "00000000"},     {"context_phys", "015d47f8"},
      {"previous_mask", "f8248360"}, {"interrupt_mask", "00000000"}, {"tv_mode", "00000000"},
      {"aram_size", "01000000"},     {"context", "00000000"},       {"thread_queue", "00000000"},
      {"ram_end", "81800000"},       {"bus_clock", "09a7ec80"},     {"core_clock", "1cf7c580"},
      {"debugger_area", "00000000"}, {"handler_table", "00000000"}, {"loader_cleared", "00000000"},
      {"msr", "00002032"},           {"hid0", "0011c464"},          {"hid1", "80000000"},
      {"hid2", "e0000000"},          {"stack_below_top", "00000001"},
  };
  std::vector<uint8_t> header(0x20, 0);
  if (c.disc) {
    std::vector<uint8_t> boot = read_bytes(data + "/sys/boot.bin"), fst = read_bytes(data + "/sys/fst.bin");
    std::vector<uint8_t> bi2 = read_bytes(data + "/sys/bi2.bin");
    ASSERT_GE(boot.size(), 0x440u);
    header.assign(boot.begin(), boot.begin() + 0x20);
    uint32_t max_size = std::max<uint32_t>(uint32_t(fst.size()), c.fst_max_size);
    uint32_t fst_address = 0x81800000u - ((max_size + 31) & ~31u);
    fst.resize(max_size, 0);
    want["arena_high"] = want["fst_address"] = hex(fst_address);
    want["fst_max_size"] = hex(max_size);
    want["bi2_address"] = hex(fst_address - 0x2000);
    want["simulated_size"] = c.simulated_size && c.simulated_size <= 0x01800000u ? hex(c.simulated_size) : "01800000";
    want["fst_digest"] = hex(digest(fst));
    want["bi2_digest"] = hex(digest(bi2));
  } else {
    want["arena_high"] = "81800000";
    want["fst_address"] = want["fst_max_size"] = want["bi2_address"] = "00000000";
    want["simulated_size"] = "01800000";
    want["fst_digest"] = want["bi2_digest"] = hex(digest({}));
  }
  for (int i = 0; i < 8; i++) want["id" + std::to_string(i)] = hex(gc::load_be32(&header[size_t(i) * 4]));

  for (const auto& [name, value] : want) EXPECT_EQ(got[name], value) << name;
  // The calendar: time base + preset, counted from 2000-01-01 in local time.
  ASSERT_EQ(got["time_base"].size(), 16u) << r.out;
  ASSERT_EQ(got["time_preset"].size(), 16u) << r.out;
  uint64_t ticks = std::stoull(got["time_base"], nullptr, 16) + std::stoull(got["time_preset"], nullptr, 16);
  int64_t seconds = int64_t(ticks / 40500000u);
  EXPECT_GE(seconds, before - 1);
  EXPECT_LE(seconds, after + 1);
}

INSTANTIATE_TEST_SUITE_P(Discs, BootState, ::testing::ValuesIn(kBootCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BootState, FileTableThatDoesNotFitStopsTheStart) {
  tl::test::TempDir dir;
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  recipe.fst_max_size = 0x017F0000u;  // leaves no room above the program
  std::string data = make_game_data(dir, TL_BOOT_PROBE_DOL, &recipe);
  Outcome r = run_game(TL_BOOT_PROBE, data, dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("error: the disc's file table (25100288 bytes) does not fit in memory above the program\n"),
            std::string::npos)
      << r.err;
}

// ---- Interrupt status -------------------------------------------------------

struct InterruptCase {
  const char* name;
  uint32_t reg;    // the device register the case looks at
  uint32_t cause;  // INTSR
  int64_t low, high;  // what the case measured
};

constexpr int64_t kDiscMagic = int32_t(0xC2339F3Du);

// INTSR bit 16 is the reset button's state (up): always there.
const InterruptCase kInterruptCases[] = {
    {"start", 0, 0x10000, 0, 0},                       // INTMR starts clear
    {"mask_bits", 0x3FFF, 0x10000, 0, 0},              // INTMR keeps the causes' bits
    {"revision", 0x246500B1, 0x10000, 0, 0},           // a retail Flipper
    {"vi_line", 0x90C80000, 0x10100, 200, 200},        // DI0 at line 200: status, cause, the beam there
    {"vi_clear", 0x10C80000, 0x10000, 0, 0},           // status written 0
    {"vi_next_frame", 0x10C80000, 0x10000, 500, 525},  // comes again a frame later
    {"vi_disabled", 0x00640000, 0x10000, 0, 0},        // not enabled: never raised
    {"vi_enabled_after", 0x90640000, 0x10100, 100, 100},
    {"vi_half_clear", 0x10640000, 0x10000, 0, 0},      // a 16-bit write of the high half clears
    {"vi_write_one", 0x012C0000, 0x10000, 0, 0},       // writing 1 does not raise it
    {"vi_past_lines", 0x91900000, 0x10100, 0, 0},      // the beam passed the line while nobody looked
    {"vi_reset", 0, 0x10000, 0, 0},
    {"di_read_masked", 0x18, 0x10004, kDiscMagic, kDiscMagic},  // TCINT with its mask; the bytes arrived
    {"di_clear", 0x08, 0x10000, 0, 0},                 // write 1 clears TCINT, the mask stays
    {"di_read_unmasked", 0x10, 0x10000, 0, 0},         // status without the cause
    {"di_mask_later", 0x18, 0x10004, 0, 0},            // unmasking a set status raises the cause
    {"di_error_masked", 0x06, 0x10004, 0, 0},          // DEINT with its mask
    {"pi_write_cause", 0x06, 0x10004, 0, 0},           // INTSR writes do not clear a device's cause
    {"di_error_clear", 0x02, 0x10000, 0, 0},
    {"di_cover", 0x02, 0x10000, 0, 0},                 // the cover interrupt cannot be written 1
    {"si_transfer_masked", 0xC0000000, 0x10008, 0, 0}, // a transfer completes at once: TCINT
    {"si_clear", 0x40000000, 0x10000, 0, 0},
    {"si_transfer_unmasked", 0x80000000, 0x10000, 0, 0},
    {"si_byte_mask", 0xC0000000, 0x10008, 0, 0},       // a byte write sets the mask, keeps TCINT
    {"all_three", 0x10C, 0x1010C, 1, 525},             // VI, DI and SI at once
};

TEST(InterruptStatus, CausesMasksAndClearing) {
  tl::test::TempDir dir;
  tl::test::DiscRecipe recipe = tl::test::small_disc();
  std::string data = make_game_data(dir, TL_INTERRUPT_PROBE_DOL, &recipe);
  Outcome r = run_game(TL_INTERRUPT_PROBE, data, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  for (const InterruptCase& c : kInterruptCases) {
    SCOPED_TRACE(c.name);
    std::string name, reg, cause;
    int64_t measured = -1;
    ASSERT_TRUE(lines >> name >> reg >> cause >> measured) << r.out;
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(reg, hex(c.reg));
    EXPECT_EQ(cause, hex(c.cause));
    EXPECT_GE(measured, c.low);
    EXPECT_LE(measured, c.high);
  }
  std::string rest;
  EXPECT_FALSE(lines >> rest) << "more lines than cases: " << rest;
  EXPECT_NE(r.err.find("ggfq: disc: command 0x12000000 is not a read into RAM\n"), std::string::npos) << r.err;
}

}  // namespace
