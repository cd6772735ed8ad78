// The system calls of homebrew and test programs. Numbers and conventions are
// those of Linux on PowerPC (number in r0, arguments from r3, result in r3,
// CR0[SO] set with an error number on failure), so one program runs both here
// and under a PowerPC Linux emulator. The guest's output is written at once,
// unbuffered, like the system call it stands for: a stop from a fault
// handler, which cannot flush anything, loses none of it.
#include <cstdio>
#include <cstdlib>

#include <ggfq/recomp_hooks.h>

#include "platform/guest_memory.h"
#include "runtime/src/cpu/exceptions.h"

namespace {

constexpr uint32_t kSysExit = 1;
constexpr uint32_t kSysWrite = 4;
constexpr uint32_t kEbadf = 9;
constexpr uint32_t kEnosys = 38;

void succeed(PPCContext& ctx, uint32_t result) {
  ctx.r[3] = result;
  ctx.cr[0] &= uint8_t(~1u);
}

void fail(PPCContext& ctx, uint32_t error) {
  ctx.r[3] = error;
  ctx.cr[0] |= 1u;
}

void sys_write(PPCContext& ctx) {
  uint32_t fd = ctx.r[3], address = ctx.r[4], count = ctx.r[5];
  if (fd != 1 && fd != 2) return fail(ctx, kEbadf);
  if (count != 0) {
    const void* bytes = ggfq_host_range(address, count, false);
    std::fflush(fd == 1 ? stdout : stderr);  // whatever the runtime itself wrote comes first
    if (!platform::write_standard(int(fd), bytes, count)) return fail(ctx, kEbadf);
  }
  succeed(ctx, count);
}

}  // namespace

// A program that put code at the system-call vector gets the exception;
// otherwise the runtime answers.
void ggfq_syscall(PPCContext& ctx, uint32_t) {
  if (ggfq::take_system_call(ctx)) return;
  switch (ctx.r[0]) {
    case kSysExit:
      std::fflush(stdout);
      std::exit(int(ctx.r[3] & 0xFF));
    case kSysWrite:
      return sys_write(ctx);
    default:
      return fail(ctx, kEnosys);
  }
}
