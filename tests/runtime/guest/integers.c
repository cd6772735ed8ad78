/* Integer arithmetic, shifts and rotates with edge amounts, carries,
   compares, division and 64-bit arithmetic over a table of edge values. */
#include "guest.h"

/* 24 edge values: small numbers, the byte, halfword and word sign boundaries, the shift limits 31
   to 64, and all-ones. */
u32 values[] = {0,      1,      2,          3,          7,          0x7F,       0x80,       0xFF,
                0x7FFF, 0x8000, 0xFFFF,     0x10000,    0x12345678, 0x7FFFFFFF, 0x80000000, 0x80000001,
                31,     32,     33,         63,         64,         0xFFFFFFFE, 0xFFFFFFFF, 0xDEADBEEF};
#define COUNT (sizeof values / sizeof values[0])

/* The shift instructions with their raw six-bit amounts (C leaves amounts
   above 31 undefined). */
static u32 asm_slw(u32 a, u32 n) { u32 r; __asm__("slw %0,%1,%2" : "=r"(r) : "r"(a), "r"(n)); return r; }
/* srw reads its amount from the low six bits of the register and rotlw from the low five; slw and
   srw give 0 for amounts 32 to 63. */
static u32 asm_srw(u32 a, u32 n) { u32 r; __asm__("srw %0,%1,%2" : "=r"(r) : "r"(a), "r"(n)); return r; }
static u32 asm_rotlw(u32 a, u32 n) { u32 r; __asm__("rotlw %0,%1,%2" : "=r"(r) : "r"(a), "r"(n)); return r; }

/* sraw and the carry it leaves. */
static u32 asm_sraw(u32 a, u32 n, u32* ca) {
  u32 r, c;
  /* After sraw, li clears c and addze adds CA to it, so c is the carry, which is set when a is
     negative and a 1 bit was shifted out. */
  __asm__("sraw %0,%2,%3\n\tli %1,0\n\taddze %1,%1" : "=&r"(r), "=&r"(c) : "r"(a), "r"(n) : "xer");
  *ca = c;
  return r;
}

/* Carry-using instructions with CA preset from `carry`. */
#define CARRY_OP(name, insn)                                                                 \
  static u32 name(u32 a, u32 carry, u32* ca) {                                               \
    u32 r, c;                                                                                \
    __asm__("addic %0,%3,-1\n\t" insn " %0,%2\n\tli %1,0\n\taddze %1,%1"                     \
            : "=&r"(r), "=&r"(c) : "r"(a), "r"(carry) : "xer");                               \
    *ca = c;                                                                                 \
    return r;                                                                                \
  }
/* Each op starts with addic r,carry,-1, which carries out exactly when carry is nonzero: 1 +
   0xFFFFFFFF wraps with a carry and 0 + 0xFFFFFFFF does not. The instruction then overwrites r
   from a, and li/addze read back its CA. */
CARRY_OP(asm_addme, "addme")
CARRY_OP(asm_addze, "addze")
CARRY_OP(asm_subfme, "subfme")
CARRY_OP(asm_subfze, "subfze")

static u32 asm_subfic(u32 a, u32* ca) {
  u32 r, c;
  /* r = 100 - a, with CA set when a <= 100 unsigned: a = 7 gives 93 and CA 1, while a = 0xFFFFFFFF
     gives 101 and CA 0. */
  __asm__("subfic %0,%2,100\n\tli %1,0\n\taddze %1,%1" : "=&r"(r), "=&r"(c) : "r"(a) : "xer");
  *ca = c;
  return r;
}

/* Two compares into cr1 and cr6, read back with mfcr, plus CR logic. */
static u32 asm_compares(u32 a, u32 b) {
  u32 r;
  /* cmpw fills cr1 and cmplw fills cr6; the three CR operations then write bits 0, 2 and 3 of cr0
     from those two fields, and the mask keeps cr0, cr1 and cr6. */
  __asm__("cmpw cr1,%1,%2\n\tcmplw cr6,%1,%2\n\tcrxor 0,4,24\n\tcror 2,5,26\n\tcrandc 3,6,25\n\tmfcr %0"
          : "=r"(r) : "r"(a), "r"(b) : "cr0", "cr1", "cr6");
  return r & 0xFF0000F0u;
}

static u32 asm_cntlzw(u32 a) { u32 r; __asm__("cntlzw %0,%1" : "=r"(r) : "r"(a)); return r; }
static u32 asm_mulhw(u32 a, u32 b) { u32 r; __asm__("mulhw %0,%1,%2" : "=r"(r) : "r"(a), "r"(b)); return r; }
/* mulhw and mulhwu give the high word of the signed and the unsigned product: for 0xFFFFFFFF
   squared, mulhwu gives 0xFFFFFFFE and mulhw, computing -1 times -1, gives 0. */
static u32 asm_mulhwu(u32 a, u32 b) { u32 r; __asm__("mulhwu %0,%1,%2" : "=r"(r) : "r"(a), "r"(b)); return r; }

/* rlwimi through a bit-field insertion and a record form through a test. */
struct fields { u32 low : 5, mid : 11, high : 16; };

int test_main(void) {
  u32 h[24] = {0};
  for (u32 i = 0; i < COUNT; i++) {
    u32 a = values[i];
    s32 sa = (s32)a;
    u32 ca;
    h[0] = mix(h[0], asm_cntlzw(a));
    h[0] = mix(h[0], (u32)(s32)(s8)a);
    h[0] = mix(h[0], (u32)(s32)(s16)a);
    /* i & 1 alternates the preset carry between 0 and 1 along the table, and adding ca * 7 folds
       the carry out into the hashed word. */
    h[1] = mix(h[1], asm_addme(a, i & 1, &ca) + ca * 7);
    h[1] = mix(h[1], asm_addze(a, i & 1, &ca) + ca * 7);
    h[1] = mix(h[1], asm_subfme(a, i & 1, &ca) + ca * 7);
    h[1] = mix(h[1], asm_subfze(a, i & 1, &ca) + ca * 7);
    h[1] = mix(h[1], asm_subfic(a, &ca) + ca * 7);
    h[2] = mix(h[2], a * 3u + (u32)(sa * -7) + (u32)(sa * 1000));
    struct fields f = {0, 0, 0};
    /* Assignment keeps the low 11 and 16 bits, so a = 0xFFFF gives mid 0x7FF and high 0x1FFF. */
    f.mid = a;
    f.high = a >> 3;
    h[2] = mix(h[2], *(u32*)&f);
    for (u32 j = 0; j < COUNT; j++) {
      u32 b = values[j];
      s32 sb = (s32)b;
      h[3] = mix(h[3], a + b);
      h[3] = mix(h[3], a - b);
      h[4] = mix(h[4], a * b);
      h[4] = mix(h[4], asm_mulhw(a, b));
      h[4] = mix(h[4], asm_mulhwu(a, b));
      if (b != 0) {
        h[5] = mix(h[5], a / b);
        h[5] = mix(h[5], a % b);
        /* Division by zero and INT_MIN / -1 are undefined in C, so both are skipped. */
        if (!(sa == (s32)0x80000000 && sb == -1)) {
          h[6] = mix(h[6], (u32)(sa / sb));
          h[6] = mix(h[6], (u32)(sa % sb));
        }
      }
      h[7] = mix(h[7], a & b);
      h[7] = mix(h[7], a | ~b);
      h[7] = mix(h[7], ~(a ^ b));
      h[7] = mix(h[7], a & ~b);
      h[7] = mix(h[7], ~(a | b));
      h[7] = mix(h[7], ~(a & b));
      /* b & 63 passes the instruction's full amount range, so amounts 32 to 63 reach slw, srw and
         sraw. */
      h[8] = mix(h[8], asm_slw(a, b & 63));
      h[8] = mix(h[8], asm_srw(a, b & 63));
      h[9] = mix(h[9], asm_sraw(a, b & 63, &ca));
      h[9] = mix(h[9], ca);
      h[10] = mix(h[10], asm_rotlw(a, b));
      /* The C shifts take b & 31 so that they stay defined. */
      h[10] = mix(h[10], a << (b & 31));
      h[10] = mix(h[10], (u32)(sa >> (b & 31)));
      /* Rotates right by b; the & 31 on the left shift turns an amount of 0 into a shift by 0
         instead of an undefined shift by 32. */
      h[10] = mix(h[10], (a >> (b & 31)) | (a << ((32 - (b & 31)) & 31)));
      h[11] = mix(h[11], (u32)(sa < sb) | (u32)(a < b) << 1 | (u32)(sa == sb) << 2 | (u32)(sa >= sb) << 3 |
                             (u32)(a > b) << 4);
      h[11] = mix(h[11], asm_compares(a, b));
      /* Two 64-bit operands are built from each pair; wb xors a with 0x5555 in its low half, so wa
         and wb differ even when a equals b. */
      u64 wa = ((u64)a << 32) | b, wb = ((u64)b << 32) | (a ^ 0x5555u);
      s64 swa = (s64)wa, swb = (s64)wb;
      h[12] = mix(h[12], (u32)(wa + wb) ^ (u32)((wa + wb) >> 32));
      h[12] = mix(h[12], (u32)(wa - wb) ^ (u32)((wa - wb) >> 32));
      h[13] = mix(h[13], (u32)(wa * wb) ^ (u32)((wa * wb) >> 32));
      if (wb) h[14] = mix(h[14], (u32)(wa / wb) ^ (u32)(wa % wb));
      /* The same guards in 64 bits: a zero divisor, and INT64_MIN / -1. */
      if (swb && !(swa == (s64)0x8000000000000000ull && swb == -1)) h[14] = mix(h[14], (u32)(swa / swb));
      h[15] = mix(h[15], (u32)(wa << (b & 63)) ^ (u32)(wa >> (b & 63)) ^ (u32)(swa >> (b & 63)));
      h[16] = mix(h[16], (u32)(swa < swb) | (u32)(wa < wb) << 1);
    }
  }
  /* Only h[0] to h[16] are filled, and each is printed as "h<k>: <hex>". */
  for (int k = 0; k < 17; k++) {
    put_str("h");
    put_dec(k);
    show(":", h[k]);
  }
  /* put_dec negates through u32, so INT_MIN prints as -2147483648. */
  put_dec(-2147483647 - 1);
  put_char(' ');
  put_dec(1234567890);
  put_char('\n');
  /* The exit status, passed on by _start's exit call. */
  return 3;
}
