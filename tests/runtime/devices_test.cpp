// The register block in-process: routing and the stop around it, the video
// interface's clock, framebuffer and screen, the controller words, the disc
// interface's status bits and every error it reports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <ggfq/recomp_hooks.h>

#include "runtime/src/devices/console.h"
#include "runtime/src/devices/serial_interface.h"
#include "runtime/src/devices/video_interface.h"
#include "tests/support/disc_builder.h"
#include "tests/support/temp_dir.h"

namespace {

// These are the register block bases of the video, serial and disc interfaces, as the guest
// addresses them.
constexpr uint32_t kVi = 0xCC002000u, kSi = 0xCC006400u, kDi = 0xCC006000u;
// Volatile, so the compiler keeps reads whose only effect is on the device.
volatile uint32_t g_read;  // reads whose value is used, as translated code uses them

// Configures a console with no screen opener, and an empty data_dir unless a test needs game data.
void headless(const std::string& data_dir = "") {
  ggfq::ConsoleOptions options;
  options.data_dir = data_dir;
  ggfq::configure_console(options);
}

// A screen that records what it is shown and plays back a controller state.
struct FakeScreen : ggfq::Screen {
  struct Log {
    int presents = 0;
    int polls = 0;
    std::vector<uint32_t> last;
    int height = 0;
    bool close_on_poll = false;
    // These are the controller bytes handed out by poll. The serial reads later expect the first
    // four as 0x118201FF and the last four as 0x80800000.
    ggfq::PadBytes pad = {0x11, 0x82, 0x01, 0xFF, 0x80, 0x80, 0x00, 0x00};
  };
  static Log& log() {
    static Log l;
    return l;
  }
  bool present(const uint32_t* rgb, int height) override {
    log().presents++;
    // Copies 640 pixels per line for the given height.
    log().last.assign(rgb, rgb + 640 * height);
    log().height = height;
    return true;
  }
  bool poll(ggfq::PadBytes& pad) override {
    log().polls++;
    pad = log().pad;
    // Returning false reports the window closed, and the death test below expects the run to end
    // with status 0 then.
    return !log().close_on_poll;
  }
};

std::unique_ptr<ggfq::Screen> open_fake(const ggfq::ScreenOptions&, std::string&) {
  return std::make_unique<FakeScreen>();
}

// Each address has no device model, is misaligned, or lies outside both RAM and the register
// block. Every one stops the process with GGFQ_STOP_STATUS and the exact one-line message.
TEST(Registers, UnservedAddressesStillStop) {
  headless();
  struct Case {
    uint32_t address;
    uint32_t size;
    const char* text;
  };
  const Case cases[] = {
      {0xCC004000u, 4, "ggfq: unmodelled hardware register 0xCC004000 (read, 4 bytes)\n"},  // no model for that block
      {0x0C004000u, 2, "ggfq: unmodelled hardware register 0x0C004000 (read, 2 bytes)\n"},  // its physical alias
      {0xCC002001u, 2, "ggfq: unmodelled hardware register 0xCC002001 (read, 2 bytes)\n"},  // misaligned
      {0xCC010000u, 2, "ggfq: read of 2 bytes at 0xCC010000 is outside guest RAM\n"},     // past the block
      {0x0D002000u, 4, "ggfq: read of 4 bytes at 0x0D002000 is outside guest RAM\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Runs in a child process. Assigning to g_read keeps the read from being dropped.
    EXPECT_EXIT(g_read = c.size == 4 ? mem_read32(c.address) : mem_read16(c.address),
                ::testing::ExitedWithCode(GGFQ_STOP_STATUS), ::testing::Matcher<const std::string&>(std::string(c.text)));
  }
}

// Writes take effect at once and in order, however many come without a read
// (a program that flips framebuffers and times itself with mftb reads none).
TEST(Registers, WritesReachTheDevicesAtOnceInOrder) {
  headless();
  for (uint32_t i = 0; i < 1000; i++) {
    // Each write must be visible to the serial device before the next one, without any read in
    // between.
    mem_write32(kSi + 0x30, i << 16 | 0xFFFFu);
    ASSERT_EQ(ggfq::serial().read(0x30, 4), i << 16 | 0xFFFFu);
  }
  // A 16-bit write to the low half keeps the high half from the last loop write, giving 999 << 16
  // | 0xBEEF.
  mem_write16(kSi + 0x32, 0xBEEF);
  EXPECT_EQ(ggfq::serial().read(0x30, 4), 999u << 16 | 0xBEEFu);
  EXPECT_EQ(mem_read32(kSi + 0x30), 999u << 16 | 0xBEEFu);
}

TEST(VideoInterface, ConfigurationAndFramebufferAddress) {
  headless();
  ggfq::VideoInterface& vi = ggfq::video();
  struct Case {
    uint16_t config;
    uint32_t lines;
    int height;
  };
  // Configuration 0x0100 selects 625 lines and a 574-line framebuffer, while 0x0000 and 0x0200
  // give 525 and 480.
  for (const Case& c : {Case{0x0000, 525, 480}, Case{0x0100, 625, 574}, Case{0x0200, 525, 480}}) {
    mem_write16(kVi + 0x02, c.config);
    EXPECT_EQ(mem_read16(kVi + 0x02), c.config);
    EXPECT_EQ(vi.lines_per_frame(), c.lines);
    EXPECT_EQ(vi.framebuffer_height(), c.height);
  }
  // Without bit 28 set, the register holds the address as it is.
  mem_write32(kVi + 0x1C, 0x00123400u);
  EXPECT_EQ(vi.framebuffer_address(), 0x00123400u);
  // With bit 28 set, the register holds the address shifted right by 5. Here 0x00300000 >> 5 is
  // 0x18000, which reads back as 0x00300000.
  mem_write32(kVi + 0x1C, 0x10000000u | (0x00300000u >> 5));
  EXPECT_EQ(vi.framebuffer_address(), 0x00300000u);
  // Two 16-bit halves, as programs often write it.
  mem_write16(kVi + 0x1C, 0x0001);
  mem_write16(kVi + 0x1E, 0x8000);
  // The high half is 0x0001 and the low half is 0x8000, giving 0x00018000. Bit 28 is clear, so the
  // value is taken as it is.
  EXPECT_EQ(vi.framebuffer_address(), 0x00018000u);
  EXPECT_EQ(mem_read32(kVi + 0x1C), 0x00018000u);
}

TEST(VideoInterface, LineCountsWithTheHostClockBeforeAnyWindow) {
  headless();
  std::set<uint32_t> seen;
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
  while (std::chrono::steady_clock::now() < until) {
    uint32_t line = mem_read16(kVi + 0x2C);
    // With the default configuration, lines count from 1 to 525.
    ASSERT_GE(line, 1u);
    ASSERT_LE(line, 525u);
    seen.insert(line);
  }
  EXPECT_GT(seen.size(), 10u);  // 40 ms are more than two frames of 525 lines
}

TEST(VideoInterface, WithoutDisplayTheClockRunsWithoutWaiting) {
  struct Case {
    uint16_t config;
    uint32_t lines;
  };
  for (const Case& c : {Case{0x0001, 525}, Case{0x0101, 625}, Case{0x0201, 525}}) {
    // A fresh console is made for each case, so the no-display message is printed once for each.
    headless();
    ::testing::internal::CaptureStderr();
    // Setting bit 0 enables the display. With no screen opener, this prints one line and switches
    // the clock to stepping.
    mem_write16(kVi + 0x02, c.config);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "ggfq: the program has no display; the game runs without a window\n");
    // A wait for the retrace sees every line once, then the wrap.
    auto start = std::chrono::steady_clock::now();
    // Each read of the line counter advances it by one, from 1 through the frame's line count, for
    // three frames in a row. The next read wraps to 1.
    for (uint32_t frame = 0; frame < 3; frame++) {
      for (uint32_t line = 1; line <= c.lines; line++) ASSERT_EQ(mem_read16(kVi + 0x2C), line);
    }
    EXPECT_EQ(mem_read16(kVi + 0x2C), 1u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));  // not 3 frames' time
  }
}

TEST(VideoInterface, FramebufferOutsideRamGivesABlankPictureAndOneLine) {
  headless();
  // Fills the first 256 bytes of RAM with white, so a picture taken from there would not be all
  // zero.
  for (uint32_t i = 0; i < 64; i++) mem_write32(0x80000000u + i * 4, 0xEB80EB80u);  // white
  ggfq::VideoInterface& vi = ggfq::video();
  std::vector<uint32_t> rgb;
  struct Case {
    uint32_t reg;
    uint32_t address;
  };
  // The second starts inside RAM but runs past its end.
  for (const Case& c : {Case{0x10000000u | 0x00FFFFFFu, 0x1FFFFFE0u}, Case{0x10000000u | (0x017FF000u >> 5), 0x017FF000u}}) {
    mem_write32(kVi + 0x1C, c.reg);
      ::testing::internal::CaptureStderr();
    // Two pictures are taken but only one message appears, because the problem is reported once.
    vi.picture(rgb);
    vi.picture(rgb);
    char line[128];
    std::snprintf(line, sizeof line, "ggfq: the framebuffer at 0x%08X lies outside RAM; the picture stays blank\n",
                  c.address);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line);
    ASSERT_EQ(rgb.size(), 640u * 480u);
    // All 640 * 480 pixels must be zero.
    EXPECT_EQ(std::count(rgb.begin(), rgb.end(), 0u), long(rgb.size()));
  }
}

TEST(VideoInterface, EnablingOpensTheScreenAndFramesGoToIt) {
  ggfq::ConsoleOptions options;
  options.open_screen = open_fake;
  ggfq::configure_console(options);
  FakeScreen::log() = {};
  // A picture: the first line white, the rest black.
  for (uint32_t i = 0; i < 1280 * 480; i += 4) mem_write32(0x80100000u + i, i < 1280 ? 0xEB80EB80u : 0x10801080u);
  // Physical address 0x00100000 is the framebuffer written at 0x80100000.
  mem_write32(kVi + 0x1C, 0x00100000u);
  // Before any frame has been shown, the controller words read their resting values.
  EXPECT_EQ(mem_read32(kSi + 0x04), 0x00808080u);  // at rest until a frame was shown
  EXPECT_EQ(mem_read32(kSi + 0x08), 0x80800000u);
  // Enabling the display opens the fake screen.
  mem_write16(kVi + 0x02, 0x0001);
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (FakeScreen::log().presents < 3 && std::chrono::steady_clock::now() < until) g_read = mem_read16(kVi + 0x2C);
  ASSERT_GE(FakeScreen::log().presents, 3);
  EXPECT_EQ(FakeScreen::log().height, 480);
  EXPECT_EQ(FakeScreen::log().last[0], 0xFFFFFFu);
  EXPECT_EQ(FakeScreen::log().last[639], 0xFFFFFFu);
  EXPECT_EQ(FakeScreen::log().last[640], 0x000000u);
  // After a frame, the poll's pad bytes appear in the controller words, and a 16-bit read returns
  // the upper half.
  EXPECT_EQ(mem_read32(kSi + 0x04), 0x118201FFu);
  EXPECT_EQ(mem_read32(kSi + 0x08), 0x80800000u);
  EXPECT_EQ(mem_read16(kSi + 0x04), 0x1182u);
}

// When the screen's poll reports the window closed, the process must end with exit code 0 while
// the guest spins on the line counter.
TEST(VideoInterfaceDeathTest, ClosingTheWindowEndsWithZero) {
  EXPECT_EXIT(
      {
        ggfq::ConsoleOptions options;
        options.open_screen = open_fake;
        ggfq::configure_console(options);
        FakeScreen::log() = {};
        FakeScreen::log().close_on_poll = true;
        mem_write16(kVi + 0x02, 0x0001);
        for (;;) g_read = mem_read16(kVi + 0x2C);
      },
      ::testing::ExitedWithCode(0), "");
}

// ---- Disc interface ------------------------------------------------------------

void di_command(uint32_t command, uint64_t offset, uint32_t length, uint32_t ram, uint32_t control = 3) {
  // Writes the disc registers in order: command, disc offset in 4-byte units, length, RAM address,
  // DMA length, then control last. The tests show control 1 refused as not a read into RAM, while
  // 3 reads into RAM and its start bit (bit 0) clears when done.
  mem_write32(kDi + 0x08, command);
  mem_write32(kDi + 0x0C, uint32_t(offset >> 2));
  mem_write32(kDi + 0x10, length);
  mem_write32(kDi + 0x14, ram);
  mem_write32(kDi + 0x18, length);
  mem_write32(kDi + 0x1C, control);
}

// Builds a small disc image and writes its system areas and every file under game_data as an
// extracted layout. It then points a fresh console at that directory.
class DiscInterfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tl::test::DiscRecipe recipe = tl::test::small_disc();
    layout_ = tl::test::layout_disc(recipe);
    std::vector<uint8_t> image = tl::test::build_disc_bytes(recipe);
    // The extracted layout by hand: the system files and each file.
    std::string data = dir_.file("game_data");
    auto put = [&](const std::string& path, uint64_t offset, uint64_t size) {
      std::filesystem::create_directories(std::filesystem::path(data + "/" + path).parent_path());
      ASSERT_TRUE(tl::test::write_bytes(data + "/" + path, std::vector<uint8_t>(image.begin() + long(offset),
                                                                                 image.begin() + long(offset + size))));
    };
    // boot.bin and bi2.bin are fixed-size areas at the start of the image, and the apploader
    // follows at 0x2440.
    put("sys/boot.bin", 0, 0x440);
    put("sys/bi2.bin", 0x440, 0x2000);
    put("sys/apploader.img", 0x2440, layout_.apploader_size);
    put("sys/main.dol", layout_.dol_offset, recipe.dol.size());
    put("sys/fst.bin", layout_.fst_offset, layout_.fst_size);
    for (const auto& e : layout_.entries) {
      if (!e.is_dir) put("files/" + e.path, e.offset, e.size);
    }
    headless(data);
  }

  // Returns the first entry that is not a directory, or the first entry if every entry is a
  // directory.
  const tl::test::DiscLayout::Entry& first_file() const {
    for (const auto& e : layout_.entries) {
      if (!e.is_dir) return e;
    }
    return layout_.entries.front();
  }

  tl::test::TempDir dir_;
  tl::test::DiscLayout layout_;
};

TEST_F(DiscInterfaceTest, StatusBitsClearOnAWriteOfOne) {
  // A read of 0x20 bytes from offset 0 sets status 0x10, moves the RAM address on by the length
  // and leaves 0 to transfer.
  di_command(0xA8000000u, 0, 0x20, 0x80001000u);
  EXPECT_EQ(mem_read32(kDi + 0x00), 0x10u);
  EXPECT_EQ(mem_read32(kDi + 0x1C), 2u);           // start bit cleared
  EXPECT_EQ(mem_read32(kDi + 0x14), 0x80001020u);  // the address moved on
  EXPECT_EQ(mem_read32(kDi + 0x18), 0u);
  // Bits 0x0A are masks, so writing them sets them without clearing 0x10.
  mem_write32(kDi + 0x00, 0x0A);  // masks, not a clear
  EXPECT_EQ(mem_read32(kDi + 0x00), 0x1Au);
  // Writing a 1 to bit 0x10 clears it.
  mem_write32(kDi + 0x00, 0x10);
  EXPECT_EQ(mem_read32(kDi + 0x00), 0u);
  ::testing::internal::CaptureStderr();
  // A refused command sets the error bit 0x04; its message is captured and discarded.
  di_command(0xE0000000u, 0, 0, 0);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(mem_read32(kDi + 0x00), 0x04u);
  // A byte write to the register's last byte, the low byte in big-endian order, clears 0x04 the
  // same way.
  mem_write8(kDi + 0x03, 0x04);
  EXPECT_EQ(mem_read32(kDi + 0x00), 0u);
}

TEST_F(DiscInterfaceTest, EveryFailureIsAnErrorStatusAndOneLine) {
  struct Case {
    const char* what;
    uint32_t command;
    uint64_t offset;
    uint32_t length;
    uint32_t ram;
    uint32_t control;
    const char* line;
  };
  const Case cases[] = {
      {"not a read", 0xE0000000u, 0, 0x20, 0x80001000u, 3, "ggfq: disc: command 0xE0000000 is not a read into RAM\n"},
      {"no DMA", 0xA8000000u, 0, 0x20, 0x80001000u, 1, "ggfq: disc: command 0xA8000000 is not a read into RAM\n"},
      {"past the disc", 0xA8000000u, 1459978240ull - 0x20, 0x40, 0x80001000u, 3,
       "ggfq: disc: a read past the end of the disc\n"},
      {"past RAM", 0xA8000000u, 0, 0x40, 0x817FFFE0u, 3,
       "ggfq: disc: a read of 64 bytes to 0x817FFFE0 lies outside RAM\n"},
      {"huge", 0xA8000000u, 0, 0xFFFFFFE0u, 0x80000000u, 3,
       "ggfq: disc: a read of 4294967264 bytes to 0x80000000 lies outside RAM\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Writes a guard pattern over 0x817FFFC0 to 0x817FFFFF, so any write by a failed read would
    // change it.
    for (uint32_t i = 0; i < 0x40; i += 4) mem_write32(0x817FFFC0u + i, 0x5A5A5A5Au);
    // Clears the done and error bits left by the previous case.
    mem_write32(kDi + 0x00, 0x14);
    ::testing::internal::CaptureStderr();
    di_command(c.command, c.offset, c.length, c.ram, c.control);
    di_command(c.command, c.offset, c.length, c.ram, c.control);  // the same problem is named once
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
    // Each failure leaves only the error bit set, clears the start bit and writes nothing to RAM.
    EXPECT_EQ(mem_read32(kDi + 0x00), 0x04u);
    EXPECT_EQ(mem_read32(kDi + 0x1C) & 1u, 0u);
    EXPECT_EQ(mem_read32(0x817FFFE0u), 0x5A5A5A5Au) << "RAM was written";
  }
}

TEST_F(DiscInterfaceTest, AMissingFileIsAnErrorNamingIt) {
  // Nothing there, or something that is not a regular file (a FIFO would
  // block the game's read for ever): both are the same error, at once.
  const auto& file = first_file();
  const std::string path = dir_.file("game_data") + "/files/" + file.path;
  for (bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO in its place" : "missing");
    std::filesystem::remove(path);
    if (fifo) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    headless(dir_.file("game_data"));  // a fresh console: each problem is named once per run
    ::testing::internal::CaptureStderr();
    // The offset is aligned down to 4 because di_command stores offset >> 2.
    di_command(0xA8000000u, file.offset & ~3u, 0x20, 0x80001000u);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "ggfq: disc: the game data has no files/" + file.path + "\n");
    EXPECT_EQ(mem_read32(kDi + 0x00), 0x04u);
    // Other ranges still read.
    mem_write32(kDi + 0x00, 0x04);
    di_command(0xA8000000u, 0, 0x20, 0x80001000u);
    EXPECT_EQ(mem_read32(kDi + 0x00), 0x10u);
  }
}

TEST(DiscInterface, GameDataWithoutADiscIsAnError) {
  tl::test::TempDir dir;
  // Uses a directory that does not exist, so the first read fails on the disc header.
  headless(dir.file("nothing"));
  ::testing::internal::CaptureStderr();
  di_command(0xA8000000u, 0, 0x20, 0x80001000u);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ggfq: disc: cannot read the disc header sys/boot.bin in " + dir.file("nothing") + "\n");
  EXPECT_EQ(mem_read32(kDi + 0x00), 0x04u);
}

}  // namespace
