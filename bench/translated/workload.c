/* Benchmark workload for the PowerPC 750: checksums, sorting and a
   floating-point kernel, each built as its own program (WORKLOAD = 1, 2 or
   4), and a program that only starts and prints (WORKLOAD = 0), whose time
   is each side's start-up. Prints its results, so the emulated and the
   translated run can be compared. */
#include "guest.h"

#ifndef WORKLOAD
/* 7 sets bits 1, 2 and 4, so a build without WORKLOAD runs all three parts. 0 sets none of them
   and leaves only the start-up print. */
#define WORKLOAD 7
#endif

#define DATA_SIZE (256 * 1024)
#define SORT_COUNT 60000
#define N 64

static u8 data[DATA_SIZE];
static u32 crc_table[256];
static u32 numbers[SORT_COUNT];
/* a and b are the inputs, and c receives each product. a is overwritten from c between rounds. */
static double a[N][N], b[N][N], c[N][N];

static void make_crc_table(void) {
  for (u32 i = 0; i < 256; i++) {
    u32 c = i;
    /* Each entry is i shifted right eight times, xoring in the constant whenever a 1 bit falls
       out. */
    for (int k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    crc_table[i] = c;
  }
}

__attribute__((noinline)) u32 crc32(const u8* p, u32 n) {
  u32 c = 0xFFFFFFFFu;
  while (n--) c = crc_table[(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

__attribute__((noinline)) u32 adler32(const u8* p, u32 n) {
  u32 s1 = 1, s2 = 0;
  while (n) {
    /* Reducing after at most 5552 bytes keeps s2 within 32 bits between the modulo steps. */
    u32 chunk = n < 5552 ? n : 5552;
    n -= chunk;
    while (chunk--) {
      s1 += *p++;
      s2 += s1;
    }
    s1 %= 65521;
    s2 %= 65521;
  }
  /* Both sums are below 65521 after the last reduction, so s2 fits the high 16 bits and s1 the low
     16 bits without overlap. */
  return s2 << 16 | s1;
}

/* Partitions around the middle element, recurses into the smaller side and loops on the larger
   one. Stack depth therefore stays logarithmic even on bad splits. */
static void quicksort(u32* v, int lo, int hi) {
  while (lo < hi) {
    u32 pivot = v[(lo + hi) >> 1];
    int i = lo, j = hi;
    while (i <= j) {
      while (v[i] < pivot) i++;
      while (v[j] > pivot) j--;
      if (i <= j) {
        u32 t = v[i];
        v[i++] = v[j];
        v[j--] = t;
      }
    }
    if (j - lo < hi - i) {
      quicksort(v, lo, j);
      lo = i;
    } else {
      quicksort(v, i, hi);
      hi = j;
    }
  }
}

__attribute__((noinline)) void matrix_multiply(void) {
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      double s = 0;
      for (int k = 0; k < N; k++) s += a[i][k] * b[k][j];
      c[i][j] = s;
    }
}

static u32 dbits(double d) {
  union { double d; u64 u; } v = {d};
  /* Folds the two 32-bit halves of the double's bit pattern. The printed hash then depends on the
     exact bits, so any floating-point difference between the emulated and translated runs shows
     up. */
  return (u32)(v.u >> 32) ^ (u32)v.u;
}

/* Initialised data, kept as every part has some (volatile: not folded away). */
static volatile u32 start_mark = 2024;

int test_main(void) {
  u32 seed = start_mark;
#if WORKLOAD == 0
  show("started", seed);
#endif
#if WORKLOAD & 1
  for (u32 i = 0; i < DATA_SIZE; i++) {
    seed = seed * 1664525u + 1013904223u;
    data[i] = (u8)(seed >> 24);
  }
  make_crc_table();
  u32 h = 0;
  for (int pass = 0; pass < 24; pass++) {
    /* Each pass flips one byte at a new place, so every pass checksums different data. The last
       pass touches 23 * 9973 = 229379, inside the 262144 bytes. */
    data[pass * 9973] ^= 0x5A;
    h = mix(h, crc32(data, DATA_SIZE));
    h = mix(h, adler32(data, DATA_SIZE));
  }
  show("checksums", h);
#endif

#if WORKLOAD & 2
  for (int round = 0; round < 12; round++) {
    for (u32 i = 0; i < SORT_COUNT; i++) {
      seed = seed * 1664525u + 1013904223u;
      numbers[i] = seed ^ (seed >> 13);
    }
    quicksort(numbers, 0, SORT_COUNT - 1);
    u32 ordered = 1;
    /* ordered ends as 1 only if every neighbouring pair is in order. */
    for (u32 i = 1; i < SORT_COUNT; i++) ordered &= numbers[i - 1] <= numbers[i];
    show("sorted", ordered);
    show("median", numbers[SORT_COUNT / 2]);
  }
#endif

#if WORKLOAD & 4
  for (int i = 0; i < N; i++)
    for (int j = 0; j < N; j++) {
      a[i][j] = (double)((i * 7 + j * 3) % 17) / 16.0 - 0.5;
      b[i][j] = (double)((i * 5 + j * 11) % 13) / 12.0 + 0.25;
    }
  for (int round = 0; round < 16; round++) {
    matrix_multiply();
    for (int i = 0; i < N; i++)
      for (int j = 0; j < N; j++) a[i][j] = c[i][j] / (double)(N * 2);
  }
  u32 fh = 0;
  /* Only the diagonal goes into the printed hash. */
  for (int i = 0; i < N; i++) fh = mix(fh, dbits(a[i][i]));
  show("matrix", fh);
#endif
  return 0;
}
