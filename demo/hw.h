/* The console's hardware registers the demo game uses, in the uncached
   register block at 0xCC000000, and the pieces of the game shared between
   its files. Registers are big-endian, 16 or 32 bits wide; every access goes
   through a volatile pointer so that polling loops read them each time. */
#pragma once

typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef int s32;

#define REG16(address) (*(volatile u16*)(address))
#define REG32(address) (*(volatile u32*)(address))

/* Video interface. */
#define VI_DISPLAY_CONFIG REG16(0xCC002002u) /* bit 0 enable, bits 8-9 format (0 NTSC) */
#define VI_TOP_FIELD_BASE REG32(0xCC00201Cu) /* bit 28: address = bits 0-23 << 5 */
/* Display interrupt 0: raised when the beam reaches a line (1 ... 525, the
   line counter's numbering). */
#define VI_DISPLAY_INT0 REG32(0xCC002030u)
#define VI_INT_STATUS 0x80000000u /* set by the beam; written as 0, cleared */
#define VI_INT_ENABLE 0x10000000u
#define VI_INT_LINE(line) ((u32)(line) << 16) /* bits 16-26; the pixel, bits 0-10 */

/* Processor interface: the external interrupt is pending while a cause is
   set whose mask bit is set too. */
#define PI_INTSR REG32(0xCC003000u) /* cause */
#define PI_INTMR REG32(0xCC003004u) /* mask */
#define PI_CAUSE_DI 0x004u
#define PI_CAUSE_VI 0x100u

/* Serial interface: channel 0's input buffer, the controller in port 1. */
#define SI_CHANNEL0_HIGH REG32(0xCC006404u) /* buttons, stick X, stick Y */
#define SI_CHANNEL0_LOW REG32(0xCC006408u)  /* C-stick X, C-stick Y, L, R */

/* Disc interface. */
#define DI_STATUS REG32(0xCC006000u)  /* bit 4 transfer complete, bit 2 error (write 1 to clear), bits 3 and 1 their masks */
#define DI_COMMAND REG32(0xCC006008u) /* 0xA8000000: read */
#define DI_OFFSET REG32(0xCC00600Cu)  /* disc offset >> 2 */
#define DI_LENGTH REG32(0xCC006010u)
#define DI_DMA_ADDRESS REG32(0xCC006014u) /* physical RAM address */
#define DI_DMA_LENGTH REG32(0xCC006018u)
#define DI_CONTROL REG32(0xCC00601Cu) /* bit 0 start, bit 1 DMA */

/* The external framebuffer: 640 x 480 pixels, a pair of pixels a word
   (Y0 Cb Y1 Cr), so 320 words a line. */
#define SCREEN_WIDTH 640
#define SCREEN_HEIGHT 480
#define XFB_WORDS_PER_LINE (SCREEN_WIDTH / 2)

/* Button bits of the controller's first two bytes, as one 16-bit value. */
#define PAD_A 0x0100u
#define PAD_B 0x0200u
#define PAD_X 0x0400u
#define PAD_Y 0x0800u
#define PAD_START 0x1000u
#define PAD_LEFT 0x0001u
#define PAD_RIGHT 0x0002u
#define PAD_DOWN 0x0004u
#define PAD_UP 0x0008u
#define PAD_Z 0x0010u
#define PAD_R 0x0020u
#define PAD_L 0x0040u
#define PAD_ALWAYS_SET 0x0080u

/* A colour as the framebuffer holds two pixels of it: Y Cb Y Cr, BT.601
   studio range, from 8-bit RGB. */
#define YCC_Y(r, g, b) ((((66 * (r) + 129 * (g) + 25 * (b) + 128) >> 8) + 16) & 0xFF)
#define YCC_CB(r, g, b) ((((-38 * (r) - 74 * (g) + 112 * (b) + 128) >> 8) + 128) & 0xFF)
#define YCC_CR(r, g, b) ((((112 * (r) - 94 * (g) - 18 * (b) + 128) >> 8) + 128) & 0xFF)
#define PIXEL_PAIR(r, g, b)                                                                   \
  ((u32)YCC_Y(r, g, b) << 24 | (u32)YCC_CB(r, g, b) << 16 | (u32)YCC_Y(r, g, b) << 8 | \
   (u32)YCC_CR(r, g, b))

/* disc_read.c: reads through the disc interface. */
int disc_read(void* ram, u32 disc_offset, u32 length);
/* The disc's part of the external interrupt: a finished transfer. */
void disc_interrupt(void);
/* The size and disc offset of the file `name` in the disc's root folder;
   0 when there is none or the disc cannot be read. */
u32 disc_find_root_file(const char* name, u32* disc_offset);

/* font.c: the bitmap font read from the disc. */
int font_load(void);
int font_width(void);
int font_height(void);
/* Row `y` of character `c`, bit 7 the leftmost pixel. */
u8 font_row(char c, int y);

/* screen.c: drawing into the framebuffer in pixel pairs (x is even). */
void screen_init(u32* xfb);
void fill_rect(int x, int y, int w, int h, u32 pair);
/* Text `scale` times the font's size; returns the width drawn. */
int draw_text(int x, int y, const char* text, int scale, u32 ink);
int text_width(const char* text, int scale);

/* interrupts.c: the exception vectors and what their handlers do. */
void interrupts_init(void);
/* retrace.c: the frame clock, counted by the retrace interrupt. */
void retrace_init(void);
void retrace_interrupt(void);
/* Waits for the next retrace; the worker thread runs meanwhile. */
void wait_retrace(void);
/* Whether the game's thread waits for a retrace. */
int retrace_awaited(void);

/* threads.c: the game's thread (the one the program started on) and a
   worker, each with a save area that holds its state while it does not run.
   A thread runs on by an rfi to the SRR0 and SRR1 of its save area: where
   an exception interrupted it, or its entry before its first run. */
enum { THREAD_GAME, THREAD_WORKER };
/* A thread's integer state, saved by exception_entry (vectors.S) when an
   exception interrupts the thread and restored when it runs on; the offsets
   are the ones vectors.S uses (threads.c checks them). The floating-point
   registers are not in it: neither the handlers nor the worker use the
   floating-point unit, so they stay the game's. */
struct thread_context {
  u32 gpr[32]; /* 0x00: r0-r31; before a first run r1 is the stack's top */
  u32 cr;      /* 0x80 */
  u32 lr;      /* 0x84 */
  u32 ctr;     /* 0x88 */
  u32 xer;     /* 0x8C */
  u32 srr0;    /* 0x90: where the thread runs on; 0 while it has no entry */
  u32 srr1;    /* 0x94: its MSR there */
};
/* The save area of the running thread, where exception_entry saves what it
   interrupts. */
extern struct thread_context* thread_current;
void thread_start_worker(void (*entry)(void), void* stack_top);
int thread_running(void);
/* Gives the processor to the worker through the decrementer exception. */
void thread_yield(void);
/* Called by the decrementer's handler: the yield's request is taken. */
void thread_yield_taken(void);
/* Called by a handler once the running thread's state is saved: makes the
   thread `next` the running one (unless it has no entry yet: then the
   running thread goes on) and returns the save area exception_entry
   restores. */
const struct thread_context* thread_switch(int next);
/* The worker's wait for something to do. */
void thread_idle(void);

/* game.c: shows the scene and runs until Start or 20 s without input. */
void play_game(void);

/* gus.c: one line on standard error. */
void say_error(const char* text);
