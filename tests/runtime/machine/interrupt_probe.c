/* The processor interface's cause and mask and the interrupt status bits of
   the video, disc and serial interfaces, seen by polling (nothing is
   delivered: MSR[EE] stays clear). Each case acts on the hardware, then
   prints one line: its name, the device register it concerns, INTSR, and a
   number the case measures (0 when it measures none). */
#include "guest.h"

#define REG32(a) (*(volatile u32*)(a))
#define REG16(a) (*(volatile u16*)(a))
#define PI_CAUSE REG32(0xCC003000u)
#define PI_MASK REG32(0xCC003004u)
#define PI_REVISION REG32(0xCC00302Cu)
#define VI_CONFIG REG16(0xCC002002u)
#define VI_LINE REG16(0xCC00202Cu)
#define VI_DI(n) REG32(0xCC002030u + 4 * (n))
#define DI_STATUS REG32(0xCC006000u)
#define DI_COVER REG32(0xCC006004u)
#define SI_COMCSR REG32(0xCC006434u)

#define VI_STATUS 0x80000000u
#define VI_ENABLE 0x10000000u
#define VI_LINE_AT(n) ((u32)(n) << 16)
#define CAUSE_VI 0x100u

static u8 buffer[64] __attribute__((aligned(32)));

/* Reads INTSR until the VI's cause shows; the number of reads, or 0 when it
   never came within `limit` reads. */
static u32 wait_vi(u32 limit) {
  for (u32 n = 1; n <= limit; n++) {
    if (PI_CAUSE & CAUSE_VI) return n;
  }
  return 0;
}

static void disc_command(u32 command) {
  REG32(0xCC006008u) = command;
  REG32(0xCC00600Cu) = 0;
  REG32(0xCC006010u) = sizeof buffer;
  REG32(0xCC006014u) = (u32)buffer & 0x3FFFFFFFu;
  REG32(0xCC006018u) = sizeof buffer;
  REG32(0xCC00601Cu) = 3; /* start, DMA */
}

static u32 measured;

static u32 start(void) { return PI_MASK; }
static u32 mask_bits(void) {
  PI_MASK = 0xFFFFFFFFu;
  return PI_MASK;
}
static u32 revision(void) {
  PI_MASK = 0x10Cu; /* VI, SI, DI */
  return PI_REVISION;
}
static u32 vi_line(void) {
  VI_CONFIG = 1; /* enable, NTSC */
  VI_DI(0) = VI_ENABLE | VI_LINE_AT(200);
  measured = wait_vi(2000) ? VI_LINE : 0;
  return VI_DI(0);
}
static u32 vi_clear(void) {
  VI_DI(0) = VI_ENABLE | VI_LINE_AT(200);
  return VI_DI(0);
}
static u32 vi_next_frame(void) {
  measured = wait_vi(2000);
  VI_DI(0) = VI_ENABLE | VI_LINE_AT(200);
  return VI_DI(0);
}
static u32 vi_disabled(void) {
  VI_DI(0) = VI_LINE_AT(200);
  VI_DI(1) = VI_LINE_AT(100);
  measured = wait_vi(1100);
  return VI_DI(1);
}
static u32 vi_enabled_after(void) {
  VI_DI(1) = VI_ENABLE | VI_LINE_AT(100);
  measured = wait_vi(1100) ? VI_LINE : 0;
  return VI_DI(1);
}
static u32 vi_half_clear(void) {
  REG16(0xCC002034u) = (u16)(VI_ENABLE >> 16) | 100; /* high half, status bit 0 */
  return VI_DI(1);
}
static u32 vi_write_one(void) {
  VI_DI(1) = 0;
  VI_DI(2) = VI_STATUS | VI_LINE_AT(300);
  return VI_DI(2);
}
static u32 vi_past_lines(void) {
  VI_DI(3) = VI_ENABLE | VI_LINE_AT(400);
  for (u32 i = 0; i < 600; i++) (void)VI_LINE; /* the beam passes line 400 */
  return VI_DI(3);
}
static u32 vi_reset(void) {
  for (u32 n = 0; n < 4; n++) VI_DI(n) = 0;
  return VI_DI(0) | VI_DI(1) | VI_DI(2) | VI_DI(3);
}
static u32 di_read_masked(void) {
  DI_STATUS = 0x54u | 0x08u; /* clear every interrupt; transfer mask */
  disc_command(0xA8000000u);
  u32 status = DI_STATUS; /* complete: the bytes are there */
  __asm__ volatile("sync" ::: "memory");
  measured = buffer[0x1C] << 24 | buffer[0x1D] << 16 | buffer[0x1E] << 8 | buffer[0x1F];
  return status;
}
static u32 di_clear(void) {
  DI_STATUS = 0x10u | 0x08u;
  return DI_STATUS;
}
static u32 di_read_unmasked(void) {
  DI_STATUS = 0;
  disc_command(0xA8000000u);
  return DI_STATUS;
}
static u32 di_mask_later(void) {
  DI_STATUS = 0x08u;
  return DI_STATUS;
}
static u32 di_error_masked(void) {
  DI_STATUS = 0x10u | 0x02u; /* clear the transfer; error mask */
  disc_command(0x12000000u);
  return DI_STATUS;
}
static u32 pi_write_cause(void) {
  PI_CAUSE = 0xFFFFFFFFu;
  return DI_STATUS;
}
static u32 di_error_clear(void) {
  DI_STATUS = 0x04u | 0x02u;
  return DI_STATUS;
}
static u32 di_cover(void) {
  DI_COVER = 0x06u; /* clear the cover interrupt, mask it in */
  return DI_COVER;
}
static u32 si_transfer_masked(void) {
  SI_COMCSR = 0x40000000u | 1u; /* transfer mask, start */
  return SI_COMCSR;
}
static u32 si_clear(void) {
  SI_COMCSR = 0xC0000000u;
  return SI_COMCSR;
}
static u32 si_transfer_unmasked(void) {
  SI_COMCSR = 0x80000000u | 1u;
  return SI_COMCSR;
}
static u32 si_byte_mask(void) {
  *(volatile u8*)0xCC006434u = 0x40u; /* the top byte: mask, TCINT written 0 keeps it */
  return SI_COMCSR;
}
static u32 all_three(void) {
  DI_STATUS = 0x08u;
  disc_command(0xA8000000u);
  VI_DI(0) = VI_ENABLE | VI_LINE_AT(50);
  measured = wait_vi(2000);
  return PI_MASK;
}

struct Case {
  const char* name;
  u32 (*act)(void);
};

static const struct Case cases[] = {
    {"start", start},
    {"mask_bits", mask_bits},
    {"revision", revision},
    {"vi_line", vi_line},
    {"vi_clear", vi_clear},
    {"vi_next_frame", vi_next_frame},
    {"vi_disabled", vi_disabled},
    {"vi_enabled_after", vi_enabled_after},
    {"vi_half_clear", vi_half_clear},
    {"vi_write_one", vi_write_one},
    {"vi_past_lines", vi_past_lines},
    {"vi_reset", vi_reset},
    {"di_read_masked", di_read_masked},
    {"di_clear", di_clear},
    {"di_read_unmasked", di_read_unmasked},
    {"di_mask_later", di_mask_later},
    {"di_error_masked", di_error_masked},
    {"pi_write_cause", pi_write_cause},
    {"di_error_clear", di_error_clear},
    {"di_cover", di_cover},
    {"si_transfer_masked", si_transfer_masked},
    {"si_clear", si_clear},
    {"si_transfer_unmasked", si_transfer_unmasked},
    {"si_byte_mask", si_byte_mask},
    {"all_three", all_three},
};

int test_main(void) {
  for (u32 i = 0; i < sizeof cases / sizeof cases[0]; i++) {
    measured = 0;
    u32 reg = cases[i].act();
    u32 cause = PI_CAUSE;
    put_str(cases[i].name);
    put_char(' ');
    put_hex(reg);
    put_char(' ');
    put_hex(cause);
    put_char(' ');
    put_dec((s32)measured);
    put_char('\n');
  }
  return 0;
}
