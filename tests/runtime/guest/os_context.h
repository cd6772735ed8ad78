/* The console OS's saved register context (OSContext) and the two functions
   that save and load one (os_context.S), for guest programs that switch
   threads the way the console OS does. */
#pragma once

#include "guest.h"

struct OSContext {
  u32 gpr[32];
  u32 cr, lr, ctr, xer;
  double fpr[32];
  u32 fpscr_high, fpscr;
  u32 srr0, srr1;
  u16 mode, state;
  u32 gqr[8];
  u32 padding;
  double psf[32];
} __attribute__((aligned(8)));

u32 OSSaveContext(struct OSContext* context);
__attribute__((noreturn)) void OSLoadContext(struct OSContext* context);
