// Ending the program from translated code: a message naming what happened
// and where, after whatever the guest already wrote.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include <ggfq/recomp_hooks.h>

void ggfq_stop(const char* format, ...) {
  std::fflush(stdout);
  std::fputs("ggfq: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::exit(GGFQ_STOP_STATUS);
}

void ggfq_unimplemented(PPCContext&, uint32_t address, uint32_t word) {
  ggfq_stop("unimplemented instruction 0x%08X at 0x%08X", word, address);
}
