/* The memory model as a game's code meets it, translated and compiled like
   the game (the build kit's flags, -O2). Each case is a pattern that an
   optimiser breaks when register accesses do not keep their order with RAM
   and with each other:
   - dma: a buffer word read before a disc read into it and again after the
     completion poll and the program's dcbi/sync must be the disc's bytes;
   - status: a register read before a write that clears it must give the
     value from before the write, though only one path uses it;
   - screen: a framebuffer store, a wait for the video line, a second store
     to the same place: the screen must show the first (the test's screen
     reports what it shows);
   - flips: a program that only writes registers (it flips framebuffers)
     runs on, however many writes it makes without a read.
   Prints "name value" lines. */
#include "guest.h"

#define VI_CONFIG ((volatile u16*)0xCC002002)
#define VI_TOP_FIELD ((volatile u32*)0xCC00201C)
#define VI_LINE ((volatile u16*)0xCC00202C)
#define DI ((volatile u32*)0xCC006000)
enum { DISR, DICVR, DICMDBUF0, DICMDBUF1, DICMDBUF2, DIMAR, DILENGTH, DICR };
#define DISR_TCINT 0x10u

#define FRAMEBUFFER 0x00100000u /* physical; 640x480 YCbCr 4:2:2 */
#define FRAMEBUFFER2 0x00200000u
#define XFB_UNCACHED ((volatile u32*)(0xC0000000u | FRAMEBUFFER))
#define WHITE_PAIR 0xEB80EB80u /* Y Cb Y Cr */
#define BLACK_PAIR 0x10801080u

static u32 words[8] __attribute__((aligned(32)));
static volatile u32 show_flag = 1; /* a value the compiler cannot know */

/* A plain load, in a function of its own: translated code inlines it. */
__attribute__((noinline)) static u32 first_word(void) { return words[0]; }

/* s = DISR; DISR = TCINT | TCINTMSK (clears TCINT); returns s when `show`
   is not 0, else 0. r5 is overwritten on both paths, so only the `show`
   path needs the value read. */
u32 status_then_clear(u32 show);
__asm__(".text\n"
        ".globl status_then_clear\n"
        "status_then_clear:\n"
        "  lis 4,0xCC00\n"
        "  lwz 5,0x6000(4)\n"
        "  li 6,0x14\n"
        "  stw 6,0x6000(4)\n"
        "  cmpwi 3,0\n"
        "  li 3,0\n"
        "  beq 1f\n"
        "  mr 3,5\n"
        "1:\n"
        "  li 5,0\n"
        "  blr\n");

/* Register reads in functions of their own, as a system library has them:
   translated code inlines them, with their constant addresses. */
__attribute__((noinline)) static u32 disc_status(void) { return DI[DISR]; }
__attribute__((noinline)) static u32 video_line(void) { return *VI_LINE; }

static void wait_for_new_frame(void) {
  u32 last = video_line();
  for (;;) {
    u32 line = video_line();
    if (line < last) return;
    last = line;
  }
}

/* The cases run one after the other with nothing printed in between: a
   call into the runtime (the output's system call) would order memory by
   itself and hide what the accesses do. */
int test_main(void) {
  /* dma: the disc's first bytes (its game id) over the program's own. */
  words[0] = 0x5A5A5A5Au;
  u32 dma_before = first_word();
  DI[DICMDBUF0] = 0xA8000000u;
  DI[DICMDBUF1] = 0;
  DI[DICMDBUF2] = 32;
  DI[DIMAR] = (u32)words & 0x3FFFFFFFu;
  DI[DILENGTH] = 32;
  DI[DICR] = 3; /* DMA, start */
  while (!(disc_status() & DISR_TCINT)) {
  }
  __asm__ volatile("dcbi 0,%0\n\tsync" : : "r"(words) : "memory");
  u32 dma_after = first_word();

  /* status: TCINT is still set from the read. */
  u32 status_read = status_then_clear(show_flag);
  u32 status_after = disc_status();

  /* screen */
  *VI_TOP_FIELD = FRAMEBUFFER;
  *VI_CONFIG = 0x0001; /* enable, NTSC */
  XFB_UNCACHED[0] = WHITE_PAIR;
  wait_for_new_frame();
  wait_for_new_frame();
  XFB_UNCACHED[0] = BLACK_PAIR;
  wait_for_new_frame();
  wait_for_new_frame();

  /* flips: register writes only, timed by nothing but their number */
  u32 flips = 0;
#ifndef WITHOUT_FLIPS
  for (; flips < 1000; flips++) *VI_TOP_FIELD = flips & 1 ? FRAMEBUFFER2 : FRAMEBUFFER;
#endif

  show("dma_before", dma_before);
  show("dma_after", dma_after);
  show("status_read", status_read);
  show("status_after", status_after);
  show("flips", flips);
  return 0;
}
