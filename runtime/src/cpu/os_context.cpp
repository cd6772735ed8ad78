// OSSaveContext and OSLoadContext on flows, and the OSContext layout.
#include "runtime/src/cpu/os_context.h"

#include <cstring>

#include <ggfq/recomp_hooks.h>

#include "runtime/src/cpu/flows.h"

// Low word: OSSaveContext's address, high word: OSLoadContext's (0: none).
uint64_t g_ggfq_taken_over = 0;

namespace ggfq {

namespace {

// OSContext offsets.
constexpr uint32_t kGpr = 0x000, kCr = 0x080, kLr = 0x084, kCtr = 0x088, kXer = 0x08C, kFpr = 0x090;
// The high word at 0x190 is written as zero by write_os_context.
constexpr uint32_t kFpscr = 0x194;  // the low word of a 64-bit slot at 0x190
// kState is a 16-bit field. kPsf holds the second paired-single half of each floating-point
// register, 8 bytes apiece.
constexpr uint32_t kSrr0 = 0x198, kSrr1 = 0x19C, kState = 0x1A2, kGqr = 0x1A4, kPsf = 0x1C8;
constexpr uint32_t kStateFpuSaved = 1;

// These are set by find_context_functions and stay 0 when the program has no function of that
// name.
uint32_t g_save = 0, g_load = 0;

bool in_ram(uint32_t address) {
  uint32_t offset;
  return ggfq_in_cached_ram(address, 4, offset) || ggfq_other_mirror(address, 4) != nullptr;
}

// OSSaveContext(r3 = context): 0 now, and again from here with the loaded
// registers (r3 = 1 as saved) when the context is loaded.
void save_context(PPCContext& ctx) {
  uint32_t context = ctx.r[3];
  uint32_t marker = 0;
  // On the first pass, mark_here fills marker. That marker is stored as the context's SRR0, so
  // load_context's is_resume_marker recognises it and resumes this flow here.
  if (Flows::get().mark_here(marker)) return;  // loaded: the registers are the context's
  PPCContext saved = ctx;
  saved.msr = Flows::get().msr_of_current(ctx.msr);
  write_os_context(context, saved, marker);
  // The caller sees 0 now. The saved r3 is written as 1 by write_os_context, so a later load makes
  // this call appear to return 1.
  ctx.r[3] = 0;
}

[[noreturn]] void load_context(PPCContext& ctx) {
  uint32_t context = ctx.r[3];
  // Starting from ctx, not a blank context, keeps the current values of registers that OSContext
  // has no field for.
  PPCContext loaded = ctx;  // special registers without a field go with the flow
  read_os_context(context, loaded);
  uint32_t srr0 = mem_read32(context + kSrr0);
  // The stack pointer is checked before any flow is resumed or started, so a context with a bad r1
  // stops the game here.
  if (!in_ram(loaded.r[1])) {
    ggfq_stop("OSLoadContext of the context at 0x%08X: its stack pointer r1 = 0x%08X lies outside RAM", context,
              loaded.r[1]);
  }
  Flows& flows = Flows::get();
  // A marker written by save_context resumes that saved flow. Otherwise an SRR0 that starts a
  // translated function begins a thread there, and anything else stops.
  if (is_resume_marker(srr0)) flows.resume(loaded, srr0);  // returns only when it names nothing
  if (ggfq_find_function(srr0) != nullptr) flows.start_thread(loaded, srr0);
  ggfq_stop("OSLoadContext of the context at 0x%08X: its SRR0 0x%08X is neither translated code nor a saved context",
            context, srr0);
}

}  // namespace

void write_os_context(uint32_t address, const PPCContext& regs, uint32_t srr0) {
  // r3 is always stored as 1, whatever the registers hold, so a loaded OSSaveContext returns 1.
  for (uint32_t i = 0; i < 32; i++) mem_write32(address + kGpr + 4 * i, i == 3 ? 1u : regs.r[i]);
  mem_write32(address + kCr, cr_get(regs));
  mem_write32(address + kLr, regs.lr);
  mem_write32(address + kCtr, regs.ctr);
  // SO, OV and CA go in bits 31, 30 and 29. For example, so = 1 and ca = 1 give 0xA0000000.
  mem_write32(address + kXer, (regs.xer_so << 31) | (regs.xer_ov << 30) | (regs.xer_ca << 29));
  for (uint32_t i = 0; i < 32; i++) {
    mem_write64(address + kFpr + 8 * i, d2u(regs.ps0[i]));
    mem_write64(address + kPsf + 8 * i, d2u(regs.ps1[i]));
  }
  mem_write32(address + kFpscr - 4, 0);
  mem_write32(address + kFpscr, regs.fpscr);
  mem_write32(address + kSrr0, srr0);
  mem_write32(address + kSrr1, regs.msr);
  // The FPU-saved flag is ORed in, keeping the other bits of the state field.
  mem_write16(address + kState, uint16_t(mem_read16(address + kState) | kStateFpuSaved));
  for (uint32_t i = 0; i < 8; i++) mem_write32(address + kGqr + 4 * i, regs.gqr[i]);
}

void read_os_context(uint32_t address, PPCContext& regs) {
  for (uint32_t i = 0; i < 32; i++) regs.r[i] = mem_read32(address + kGpr + 4 * i);
  cr_put(regs, mem_read32(address + kCr), 0xFF);
  regs.lr = mem_read32(address + kLr);
  regs.ctr = mem_read32(address + kCtr);
  uint32_t xer = mem_read32(address + kXer);
  regs.xer_so = xer >> 31;
  regs.xer_ov = (xer >> 30) & 1;
  regs.xer_ca = (xer >> 29) & 1;
  // Without the FPU-saved flag, the floating-point registers and FPSCR keep the values regs
  // already had.
  if (mem_read16(address + kState) & kStateFpuSaved) {
    for (uint32_t i = 0; i < 32; i++) {
      regs.ps0[i] = u2d(mem_read64(address + kFpr + 8 * i));
      regs.ps1[i] = u2d(mem_read64(address + kPsf + 8 * i));
    }
    regs.fpscr = mem_read32(address + kFpscr);
  }
  // The MSR is restored from the saved SRR1.
  regs.msr = mem_read32(address + kSrr1);
  for (uint32_t i = 0; i < 8; i++) regs.gqr[i] = mem_read32(address + kGqr + 4 * i);
}

void find_context_functions() {
  g_save = g_load = 0;
  // Entries with no name are skipped. If a name appears twice, the last match wins.
  for (size_t i = 0; i < g_ggfq_func_count; i++) {
    const char* name = g_ggfq_funcs[i].name;
    if (name == nullptr) continue;
    if (std::strcmp(name, "OSSaveContext") == 0) g_save = g_ggfq_funcs[i].address;
    if (std::strcmp(name, "OSLoadContext") == 0) g_load = g_ggfq_funcs[i].address;
  }
  // Both addresses are packed into one word. For example, save at 0x80001000 and load at
  // 0x80002000 give 0x8000200080001000.
  g_ggfq_taken_over = (uint64_t(g_load) << 32) | g_save;
}

}  // namespace ggfq

void ggfq_take_over(PPCContext& ctx, uint32_t address) {
  // Any hooked address other than OSSaveContext's is treated as OSLoadContext.
  if (address == ggfq::g_save) return ggfq::save_context(ctx);
  ggfq::load_context(ctx);
}
