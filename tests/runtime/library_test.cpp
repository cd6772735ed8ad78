// The reference runtime in-process: guest memory and its stops, calls through
// the function table, system calls, special registers and the helpers whose
// results the Gekko defines.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include <ggfq/recomp_hooks.h>

// A function table of this test program (it replaces the runtime's empty one).
namespace {
// Counts of calls through the table below. The call test reads them after its own calls, so
// nothing else in this process may call these entries first.
int g_calls_a = 0, g_calls_b = 0;
// Each function leaves its own mark in r3, 1 or 2, so a call shows which function the table sent
// it to.
void guest_a(PPCContext& ctx) {
  g_calls_a++;
  ctx.r[3] = 1;
}
void guest_b(PPCContext& ctx) {
  g_calls_b++;
  ctx.r[3] = 2;
}
}  // namespace

// Two entries share guest_a, so a call to 0x80003300 reaches it under the name "c"; the entry at
// 0x80003200 has an empty name.
const GGFQFuncEntry g_ggfq_funcs[] = {
    {0x80003100u, guest_a, "a"}, {0x80003200u, guest_b, ""}, {0x80003300u, guest_a, "c"}};
const size_t g_ggfq_func_count = 3;
const uint32_t g_ggfq_entry = 0x80003100u;
const bool g_ggfq_has_game_code = true;

namespace {

using ::testing::ExitedWithCode;

// A death test's standard error, compared whole (a plain string would be a
// regular expression searched anywhere in it).
::testing::Matcher<const std::string&> Exactly(const std::string& text) {
  return ::testing::Matcher<const std::string&>(text);
}

// For example, outside_ram("read", " of 4 bytes at 0x817FFFFE") gives "ggfq: read of 4 bytes at
// 0x817FFFFE is outside guest RAM" and a newline.
std::string outside_ram(const char* access, const char* rest) {
  return std::string("ggfq: ") + access + rest + " is outside guest RAM\n";
}

// The bases 0x00000000, 0x80000000 and 0xC0000000 reach the same RAM, with the most significant
// byte at the lowest address: 0x11223344 at 0x80001000 reads 0x11 there and 0x44 three bytes on.
TEST(RuntimeMemory, BigEndianThroughEveryMirror) {
  mem_write32(0x80001000u, 0x11223344u);
  EXPECT_EQ(mem_read8(0x80001000u), 0x11u);
  EXPECT_EQ(mem_read8(0x80001003u), 0x44u);
  EXPECT_EQ(mem_read16(0x80001002u), 0x3344u);
  EXPECT_EQ(mem_read32(0xC0001000u), 0x11223344u);
  EXPECT_EQ(mem_read32(0x00001000u), 0x11223344u);
  mem_write64(0xC0001008u, 0x0102030405060708ull);
  EXPECT_EQ(mem_read32(0x8000100Cu), 0x05060708u);
  EXPECT_EQ(mem_read64(0x00001008u), 0x0102030405060708ull);
  // 0x817FFFFE plus 2 ends at 0x81800000, the first address the death test finds outside RAM.
  mem_write16(0x817FFFFEu, 0xBEEF);  // the last bytes of RAM
  EXPECT_EQ(mem_read16(0xC17FFFFEu), 0xBEEFu);
  EXPECT_EQ(mem_read32(0x817FFFFCu) & 0xFFFFu, 0xBEEFu);
}

// A load's value is used, as translated code uses it (an unused one may be
// dropped like any other load).
volatile uint32_t g_loaded;

TEST(RuntimeMemoryDeathTest, AccessesOutsideRamStopNamingTheAddress) {
  EXPECT_EXIT(g_loaded = mem_read32(0x81800000u), ExitedWithCode(GGFQ_STOP_STATUS),
              Exactly("ggfq: read of 4 bytes at 0x81800000 is outside guest RAM\n"));
  // This read starts two bytes before the end of RAM, so it crosses the end; the whole access
  // stops, naming its start.
  EXPECT_EXIT(g_loaded = mem_read32(0x817FFFFEu), ExitedWithCode(GGFQ_STOP_STATUS),
              Exactly(outside_ram("read", " of 4 bytes at 0x817FFFFE")));
  // A register that no device models stops the program at the access itself.
  EXPECT_EXIT(mem_write16(0xCC004000u, 1), ExitedWithCode(GGFQ_STOP_STATUS),
              Exactly("ggfq: unmodelled hardware register 0xCC004000 (write, 2 bytes)\n"));
  EXPECT_EXIT(g_loaded = mem_read8(0x40001000u), ExitedWithCode(GGFQ_STOP_STATUS),
              Exactly(outside_ram("read", " of 1 bytes at 0x40001000")));
  // 0xFFFFFFFC plus 8 passes 2^32, and the access stops rather than wrapping round to address 0.
  EXPECT_EXIT(mem_write64(0xFFFFFFFCu, 0), ExitedWithCode(GGFQ_STOP_STATUS),
              Exactly(outside_ram("write", " of 8 bytes at 0xFFFFFFFC")));
}

// Calls go by exact start address: guest_a runs for 0x80003300 and 0x80003100, so its count is 2
// and guest_b's is 1.
TEST(RuntimeCall, FindsEveryTableEntry) {
  PPCContext ctx;
  ggfq_reset(ctx);
  ggfq_call(ctx, 0x80003200u);
  EXPECT_EQ(ctx.r[3], 2u);
  ggfq_call(ctx, 0x80003300u);
  EXPECT_EQ(ctx.r[3], 1u);
  ggfq_call(ctx, 0x80003100u);
  EXPECT_EQ(g_calls_a, 2);
  EXPECT_EQ(g_calls_b, 1);
  EXPECT_EQ(ggfq_find_function(0x80003204u), nullptr);
  ASSERT_NE(ggfq_find_function(0x80003300u), nullptr);
  EXPECT_STREQ(ggfq_find_function(0x80003300u)->name, "c");
}

TEST(RuntimeCallDeathTest, StopsWhereNoFunctionStarts) {
  PPCContext ctx;
  ggfq_reset(ctx);
  ctx.lr = 0x80003110u;
  EXPECT_EXIT(ggfq_call(ctx, 0x80003104u), ExitedWithCode(GGFQ_STOP_STATUS),
              Exactly("ggfq: no translated function starts at 0x80003104 (called with LR 0x80003110)\n"));
  EXPECT_EXIT(ggfq_call(ctx, 0x90000000u), ExitedWithCode(GGFQ_STOP_STATUS),
              Exactly("ggfq: no translated function starts at 0x90000000 (called with LR 0x80003110)\n"));
  EXPECT_EXIT(ggfq_unimplemented(ctx, 0x80003104u, 0x7C0004ACu), ExitedWithCode(GGFQ_STOP_STATUS),
              Exactly("ggfq: unimplemented instruction 0x7C0004AC at 0x80003104\n"));
}

// Linux convention: r0 holds the call number, 4 for write, and r3 to r5 hold the descriptor,
// buffer and length. cr[0] starts at 1 so the test sees success clear the SO bit; r3 returns the
// count written.
TEST(RuntimeSyscall, WritesToStandardOutput) {
  static const char text[] = "hello, guest\n";
  for (size_t i = 0; i < sizeof text - 1; i++) mem_write8(0x80002000u + uint32_t(i), uint8_t(text[i]));
  PPCContext ctx;
  ggfq_reset(ctx);
  ctx.cr[0] = 1;
  ctx.r[0] = 4;
  ctx.r[3] = 1;
  ctx.r[4] = 0x80002000u;
  ctx.r[5] = sizeof text - 1;
  testing::internal::CaptureStdout();
  ggfq_syscall(ctx, 0x80003100u);
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
  EXPECT_EQ(ctx.r[3], sizeof text - 1);
  EXPECT_EQ(ctx.cr[0] & 1, 0);
}

// A failure puts the positive error number in r3 and sets cr0's SO bit.
TEST(RuntimeSyscall, ReportsErrorsTheLinuxWay) {
  PPCContext ctx;
  ggfq_reset(ctx);
  ctx.r[0] = 4;
  ctx.r[3] = 5;  // no such descriptor
  ctx.r[4] = 0x80002000u;
  ctx.r[5] = 1;
  ggfq_syscall(ctx, 0x80003100u);
  EXPECT_EQ(ctx.r[3], 9u);  // EBADF
  EXPECT_EQ(ctx.cr[0] & 1, 1);
  ggfq_reset(ctx);
  ctx.r[0] = 20;  // not provided
  ggfq_syscall(ctx, 0x80003100u);
  EXPECT_EQ(ctx.r[3], 38u);  // ENOSYS
  EXPECT_EQ(ctx.cr[0] & 1, 1);
}

TEST(RuntimeSyscallDeathTest, ExitAndOutOfRangeBuffers) {
  PPCContext ctx;
  ggfq_reset(ctx);
  ctx.r[0] = 1;
  ctx.r[3] = 0x103;  // the status is the low byte, as on Linux
  EXPECT_EXIT(ggfq_syscall(ctx, 0x80003100u), ExitedWithCode(3), Exactly(""));
  ctx.r[0] = 4;
  ctx.r[3] = 1;
  // 0x817FFFF0 plus 0x20 ends 16 bytes past RAM, and the stop names the whole 32-byte read of the
  // buffer.
  ctx.r[4] = 0x817FFFF0u;
  ctx.r[5] = 0x20;
  EXPECT_EXIT(ggfq_syscall(ctx, 0x80003100u), ExitedWithCode(GGFQ_STOP_STATUS),
              Exactly(outside_ram("read", " of 32 bytes at 0x817FFFF0")));
  ctx.r[5] = 0xFFFFFFFFu;
  EXPECT_EXIT(ggfq_syscall(ctx, 0x80003100u), ExitedWithCode(GGFQ_STOP_STATUS),
              Exactly(outside_ram("read", " of 4294967295 bytes at 0x817FFFF0")));
}

TEST(RuntimeConditionRegister, BitsFieldsAndImage) {
  PPCContext ctx;
  ggfq_reset(ctx);
  // With mask 0xFF every field is written. Field 0 takes the top nibble, so 0x12345678 leaves
  // cr[0]=1 and cr[7]=8.
  cr_put(ctx, 0x12345678u, 0xFF);
  EXPECT_EQ(cr_get(ctx), 0x12345678u);
  EXPECT_EQ(ctx.cr[0], 1);
  EXPECT_EQ(ctx.cr[7], 8);
  // Mask bit 7 stands for field 0, so 0x41 picks fields 1 and 7, and the image becomes 0x1F34567F.
  cr_put(ctx, 0xFFFFFFFFu, 0x41);  // fields 1 and 7
  EXPECT_EQ(cr_get(ctx), 0x1F34567Fu);
  EXPECT_EQ(cr_bit(ctx, 31), 1u);  // SO of field 7
  EXPECT_EQ(cr_bit(ctx, 0), 0u);   // LT of field 0
  // Bits count from the top: setting bit 0 makes the first nibble 9, and clearing bit 31 turns the
  // last F into E.
  cr_set_bit(ctx, 0, 1);
  cr_set_bit(ctx, 31, 0);
  EXPECT_EQ(cr_get(ctx), 0x9F34567Eu);
  ctx.xer_so = 1;
  // 0x80000000 is negative, so cr0 gets LT, 8, plus the SO copied from xer_so, giving 9.
  cr0_update(ctx, 0x80000000u);
  EXPECT_EQ(ctx.cr[0], 9);
  // xer_so is still 1, so the 3 here is EQ, 2, plus SO.
  cr_set_cmp(ctx, 5, false, false, true);
  EXPECT_EQ(ctx.cr[5], 3);
}

TEST(RuntimeFloat, CompareRoundAndConvert) {
  PPCContext ctx;
  ggfq_reset(ctx);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN compares unordered: cr2 gets only its lowest bit, 1, and fpscr only 0x1000.
  fcmp(ctx, 2, nan, 1.0);
  EXPECT_EQ(ctx.cr[2], 1);
  EXPECT_EQ(ctx.fpscr, 0x1000u);
  fcmp(ctx, 2, -0.0, 0.0);
  EXPECT_EQ(ctx.cr[2], 2);
  EXPECT_EQ(round_single(0.1), double(0.1f));
  // 1e300 is past the largest single, so rounding gives infinity.
  EXPECT_EQ(round_single(1e300), std::numeric_limits<double>::infinity());

  struct {
    double in;
    int32_t out;
  } const conversions[] = {
      {0.0, 0},           {-0.9, 0},          {2.9, 2},          {-2.9, -2},
      {2147483647.0, INT32_MAX}, {2147483648.0, INT32_MAX}, {1e100, INT32_MAX},
      {-2147483648.0, INT32_MIN}, {-2147483649.5, INT32_MIN}, {-1e100, INT32_MIN},
      {nan, INT32_MIN},   {std::numeric_limits<double>::infinity(), INT32_MAX},
  };
  // fctiw_sat truncates toward zero and saturates: 2147483648.0 and infinity give INT32_MAX, while
  // anything below INT32_MIN, and NaN, give INT32_MIN.
  for (const auto& c : conversions) EXPECT_EQ(fctiw_sat(c.in), c.out) << c.in;
  set_fpr_int(ctx, 4, -2);
  // The integer lands in the low word of the register's bits, with 0xFFF80000 above it.
  EXPECT_EQ(d2u(ctx.ps0[4]), 0xFFF80000FFFFFFFEull);
}

TEST(RuntimeQuantized, ReservedTypesActAsFloat) {
  PPCContext ctx;
  ggfq_reset(ctx);
  ctx.gqr[1] = 0x00030003u;  // type 3 both ways, scale ignored
  mem_write32(0x80002000u, f2u(1.25f));
  mem_write32(0x80002004u, f2u(-8.0f));
  psq_load(ctx, 2, 0x80002000u, 0, 1);
  EXPECT_EQ(ctx.ps0[2], 1.25);
  EXPECT_EQ(ctx.ps1[2], -8.0);
  // Type 3 reads and writes the pair as two plain singles, so storing back gives the same 8 bytes
  // that were loaded.
  psq_store(ctx, 2, 0x80002010u, 0, 1);
  EXPECT_EQ(mem_read64(0x80002010u), mem_read64(0x80002000u));
}

TEST(RuntimeSpecialRegisters, KeptInTheContextOrTheRuntime) {
  PPCContext ctx;
  ggfq_reset(ctx);
  EXPECT_EQ(ggfq_mfspr(ctx, 287), 0x00083214u);  // PVR of the Gekko
  ggfq_mtspr(ctx, 26, 0x80001234u);
  EXPECT_EQ(ctx.srr0, 0x80001234u);
  // 0xA0000000 sets XER's top bit, SO, and its third, CA; reading XER rebuilds the same word.
  ggfq_mtspr(ctx, 1, 0xA0000000u);
  EXPECT_EQ(ctx.xer_so, 1u);
  EXPECT_EQ(ctx.xer_ca, 1u);
  EXPECT_EQ(ggfq_mfspr(ctx, 1), 0xA0000000u);
  ggfq_mtspr(ctx, 1009, 0xCAFEu);  // HID1
  EXPECT_EQ(ggfq_mfspr(ctx, 1009), 0xCAFEu);
  // The GQRs are numbered from SPR 912, so 917 lands in gqr[5].
  ggfq_mtspr(ctx, 917, 7);
  EXPECT_EQ(ctx.gqr[5], 7u);
  EXPECT_EQ(ctx.msr, 0x2032u);
}

TEST(RuntimeSpecialRegisters, TimeBaseRunsFromWhatWasWritten) {
  PPCContext ctx;
  ggfq_reset(ctx);
  // Writing TBU and then TBL sets the time base to 0x12 shifted up 32 bits, 0x1200000000, and it
  // runs on from there.
  ggfq_mtspr(ctx, 285, 0x12);  // TBU
  ggfq_mtspr(ctx, 284, 0);     // TBL
  uint64_t first = ggfq_timebase();
  EXPECT_GE(first, 0x1200000000ull);
  // 40500000 ticks is one second at the 40.5 MHz clock named below.
  EXPECT_LT(first, 0x1200000000ull + 40500000ull);  // well under a second later
  EXPECT_GE(ggfq_timebase(), first);
  EXPECT_EQ(ggfq_mfspr(ctx, 269), uint32_t(ggfq_timebase() >> 32));
}

}  // namespace

namespace {

TEST(RuntimeTime, DecrementerCountsDownOnTheTimeBaseClock) {
  PPCContext ctx;
  ggfq_reset(ctx);
  constexpr uint32_t kDec = 22;
  ggfq_mtspr(ctx, kDec, 0x40000000u);
  uint32_t dec_before = ggfq_mfspr(ctx, kDec);
  uint64_t tb_before = ggfq_timebase();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  uint64_t tb_after = ggfq_timebase();
  uint32_t dec_after = ggfq_mfspr(ctx, kDec);
  uint32_t counted = dec_before - dec_after;
  EXPECT_GE(counted, tb_after - tb_before);  // the decrementer's window holds the time base's
  EXPECT_GE(counted, 20u * 40500u * 9 / 10);  // 40.5 MHz: 810,000 ticks in 20 ms
  // A read right after writing 0x40000000 must not have counted up past it.
  EXPECT_LT(dec_before, 0x40000000u + 1);
  // It runs on below zero.
  ggfq_mtspr(ctx, kDec, 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // From 5, a millisecond's 40500 ticks take it past zero, so it reads back with the top bit set.
  EXPECT_GE(ggfq_mfspr(ctx, kDec), 0x80000000u);
}

}  // namespace
