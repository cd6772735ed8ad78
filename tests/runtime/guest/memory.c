/* Loads and stores of every width with update forms, sign extension, byte
   reversal, load/store multiple, and string and memory routines. */
#include "guest.h"

/* Filled from a pseudo-random sequence in test_main; the wider arrays are then derived from it. */
u8 bytes[256];
u16 halves[64];
s16 signed_halves[64];
u32 words[64];
u64 doubles[32];
/* The two texts differ only in their last word, dog against cat. */
char text_a[64] = "The quick brown fox jumps over the lazy dog";
char text_b[64] = "The quick brown fox jumps over the lazy cat";

/* Counts the bytes before the NUL; text_a gives 43, shown as 0000002b. */
__attribute__((noinline)) size_t my_strlen(const char* s) {
  const char* p = s;
  while (*p) p++;
  return (size_t)(p - s);
}

__attribute__((noinline)) int my_strcmp(const char* a, const char* b) {
  while (*a && *a == *b) a++, b++;
  /* Compares as unsigned bytes; text_a against text_b stops at 'd' and 'c' and returns 1. */
  return (u8)*a - (u8)*b;
}

__attribute__((noinline)) char* my_strcpy(char* d, const char* s) {
  char* r = d;
  while ((*d++ = *s++)) {
  }
  return r;
}

__attribute__((noinline)) void* my_memmove(void* dst, const void* src, size_t n) {
  u8* d = dst;
  const u8* s = src;
  /* Copies forward when the destination lies below the source and backward otherwise, so
     overlapping ranges read each byte before it is overwritten. */
  if (d < s) {
    while (n--) *d++ = *s++;
  } else {
    d += n;
    s += n;
    while (n--) *--d = *--s;
  }
  return dst;
}

/* Word copy through pre-incremented pointers (lwzu/stwu). */
__attribute__((noinline)) void copy_words(u32* d, const u32* s, int n) {
  /* The pointers start one before each array, so every step pre-increments and then accesses. */
  const u32* sp = s - 1;
  u32* dp = d - 1;
  for (int i = 0; i < n; i++) *++dp = *++sp;
}

__attribute__((noinline)) u32 sum_bytes_signed(const u8* p, int n) {
  u32 s = 0;
  /* The s8 cast sign-extends, so byte 0xFF adds 0xFFFFFFFF, that is, -1. */
  for (int i = 0; i < n; i++) s = s * 31 + (u32)(s32)(s8)p[i];
  return s;
}

__attribute__((noinline)) u32 load_reversed(const u32* p) { return __builtin_bswap32(*p); }
__attribute__((noinline)) void store_reversed(u32* p, u32 v) { *p = __builtin_bswap32(v); }
/* A halfword 0x1234 reads back as 0x3412. */
__attribute__((noinline)) u32 load_reversed16(const u16* p) { return __builtin_bswap16(*p); }

/* Uses many callee-saved registers, so -mmultiple saves them with stmw/lmw. */
__attribute__((noinline)) u32 many_registers(const u32* p, int n) {
  /* Fifteen accumulators stay live across the loop. */
  u32 a = 1, b = 2, c = 3, d = 4, e = 5, f = 6, g = 7, h = 8, i2 = 9, j = 10, k = 11, l = 12, m = 13, o = 14, q = 15;
  for (int i = 0; i < n; i++) {
    u32 v = p[i];
    a += v; b ^= a; c += b >> 3; d ^= c << 2; e += d; f ^= e >> 7; g += f; h ^= g << 1;
    i2 += h; j ^= i2 >> 5; k += j; l ^= k << 3; m += l; o ^= m >> 2; q += o;
    a = (a << 1) | (a >> 31);
  }
  return a ^ b ^ c ^ d ^ e ^ f ^ g ^ h ^ i2 ^ j ^ k ^ l ^ m ^ o ^ q;
}

struct record { u8 tag; u16 count; s16 delta; u32 value; u64 wide; };
struct record records[16];

int test_main(void) {
  u32 seed = 12345;
  for (int i = 0; i < 256; i++) {
    seed = seed * 1103515245u + 12345u;
    bytes[i] = (u8)(seed >> 16);
  }
  for (int i = 0; i < 64; i++) {
    /* For example, byte 0x12 at index 3 gives the half 0x1215 and the signed half 0x9215, which is
       negative as s16. */
    halves[i] = (u16)(bytes[i] * 257u + i);
    signed_halves[i] = (s16)(halves[i] ^ 0x8000u);
    words[i] = bytes[i] * 0x01010101u ^ (u32)i << 24;
  }
  /* Each 64-bit entry pairs words[i] in its high half with words[63 - i] in its low half. */
  for (int i = 0; i < 32; i++) doubles[i] = ((u64)words[i] << 32) | words[63 - i];

  u32 h = 0;
  for (int i = 0; i < 256; i++) h = mix(h, bytes[i]);
  show("bytes", h);
  show("signed bytes", sum_bytes_signed(bytes, 256));
  h = 0;
  for (int i = 0; i < 64; i++) h = mix(h, halves[i] + (u32)(s32)signed_halves[i]);
  show("halves", h);
  h = 0;
  for (int i = 0; i < 32; i++) h = mix(mix(h, (u32)doubles[i]), (u32)(doubles[i] >> 40));
  show("doubles", h);

  u32 copy[64];
  copy_words(copy, words, 64);
  h = 0;
  for (int i = 0; i < 64; i++) h = mix(h, copy[i]);
  show("copy", h);

  show("reversed", load_reversed(&words[5]));
  /* Storing 0x11223344 reversed and reading the word back shows 44332211. */
  store_reversed(&copy[0], 0x11223344u);
  show("stored reversed", copy[0]);
  show("reversed16", load_reversed16(&halves[7]));
  show("many registers", many_registers(words, 64));

  for (int i = 0; i < 16; i++) {
    records[i].tag = bytes[i];
    records[i].count = halves[i];
    records[i].delta = signed_halves[i];
    records[i].value = words[i];
    records[i].wide = doubles[i];
  }
  struct record sum = {0, 0, 0, 0, 0};
  for (int i = 0; i < 16; i++) {
    /* The records are summed in reverse order; tag, count and delta wrap at their own widths. */
    struct record r = records[15 - i];
    sum.tag += r.tag;
    sum.count += r.count;
    sum.delta += r.delta;
    sum.value ^= r.value;
    sum.wide += r.wide;
  }
  show("record", sum.tag ^ sum.count ^ (u32)(s32)sum.delta ^ sum.value);
  show64("record wide", sum.wide);

  show("strlen", my_strlen(text_a));
  show("strcmp", (u32)my_strcmp(text_a, text_b));
  show("strcmp equal", (u32)my_strcmp(text_a, text_a));
  char buffer[64];
  my_strcpy(buffer, text_b);
  /* The first move has its destination above its source, so it copies backward and the line starts
     "The The quick brown fox "; the second has its source above its destination and copies
     forward. */
  my_memmove(buffer + 4, buffer, 20);
  my_memmove(buffer + 30, buffer + 33, 8);
  put_str(buffer);
  put_char('\n');
  /* Uses guest.h's memset; with the terminator after it, the line is ten x characters. */
  memset(buffer, 'x', 10);
  buffer[10] = 0;
  put_str(buffer);
  put_char('\n');
  return 0;
}
