/* Scalar single and double arithmetic, compares (NaN included), and
   conversions between 32- and 64-bit integers, floats and doubles. Built
   without contraction so that the compiler emits no fused multiply-add. The
   64-bit conversions are libgcc's position-independent routines, which read
   their own address with bcl 20,31,$+4. */
#include "guest.h"

/* Edge doubles: both zeros, tiny and huge magnitudes, 0.1, which has no exact binary form, and the
   bounds of 32-bit signed and unsigned integers, so conversions reach their limits. */
double dvalues[] = {0.0, -0.0, 1.0, -1.0, 0.5, 3.0, -2.75, 1e-300, 1e300, 123456.789, -98765.4321, 0.1,
                    2147483647.0, -2147483648.0, 4294967295.0, 1e10, -1e10, 3.5, -3.5, 2.5};
/* 16777217 is 2^24 + 1, which a float cannot hold, so it rounds to 16777216. */
float fvalues[] = {0.0f, 1.0f, -1.5f, 3.25f, 1e-30f, 1e30f, 0.1f, -7.125f, 16777217.0f, 65504.0f};
s32 ivalues[] = {0, 1, -1, 7, -7, 1000000, -1000000, 2147483647, -2147483647 - 1, 16777217};
/* 9007199254740993 is 2^53 + 1, one past what a double holds exactly, so converting it rounds. */
s64 lvalues[] = {0, 1, -1, 4294967296LL, -4294967297LL, 9007199254740993LL, -9007199254740993LL,
                 123456789012345LL, 0x7FFFFFFFFFFFFFFFLL, -0x7FFFFFFFFFFFFFFFLL - 1};
#define N(a) (sizeof a / sizeof a[0])

/* Folds the 64 bits into one word as the high half xor three times the low half; 1.0, with a zero
   low half, gives 0x3FF00000. */
static u32 dbits(double d) {
  union { double d; u64 u; } v = {d};
  if (d != d) return 0x7FF80000u;  /* any NaN: hosts choose different default NaNs */
  return (u32)(v.u >> 32) ^ (u32)v.u * 3u;
}

/* Folds the same way with a factor of 5 on the high half; -1 gives 0xFFFFFFFB ^ 0xFFFFFFFF = 4. */
static u32 lbits(s64 v) { return (u32)((u64)v >> 32) * 5u ^ (u32)v; }

static u32 fbits(float f) {
  union { float f; u32 u; } v = {f};
  if (f != f) return 0x7FC00000u;
  return v.u;
}

__attribute__((noinline)) double newton_sqrt(double x) {
  double r = x > 1 ? x / 2 : 1;
  for (int i = 0; i < 60; i++) r = (r + x / r) / 2;
  return r;
}

int test_main(void) {
  u32 h[14] = {0};
  for (u32 i = 0; i < N(dvalues); i++) {
    double a = dvalues[i];
    h[0] = mix(h[0], dbits(-a));
    h[0] = mix(h[0], dbits(a < 0 ? -a : a));
    h[0] = mix(h[0], dbits(__builtin_fabs(a)));
    h[1] = mix(h[1], fbits((float)a));
    /* Converting an out-of-range double to an integer is undefined in C, so each conversion is
       guarded by its target's range; 9.2e18 and 1.8e19 stay below 2^63 and 2^64. */
    if (a > -2147483648.0 && a < 2147483648.0) h[2] = mix(h[2], (u32)(s32)a);
    if (a >= 0 && a < 4294967296.0) h[2] = mix(h[2], (u32)a);
    if (a > -9.2e18 && a < 9.2e18) h[12] = mix(h[12], lbits((s64)a));
    if (a >= 0 && a < 1.8e19) h[12] = mix(h[12], lbits((s64)(u64)a));
    for (u32 j = 0; j < N(dvalues); j++) {
      double b = dvalues[j];
      h[3] = mix(h[3], dbits(a + b));
      h[3] = mix(h[3], dbits(a - b));
      h[4] = mix(h[4], dbits(a * b));
      h[4] = mix(h[4], dbits(a / b));
      h[5] = mix(h[5], (u32)(a < b) | (u32)(a <= b) << 1 | (u32)(a == b) << 2 | (u32)(a != b) << 3 |
                           (u32)(a > b) << 4 | (u32)(a >= b) << 5);
      /* p and q are separate statements, so the result carries two roundings rather than one fused
         multiply-add. */
      double p = a * b, q = p + a;
      h[6] = mix(h[6], dbits(q - b));
    }
  }
  for (u32 i = 0; i < N(fvalues); i++) {
    float a = fvalues[i];
    h[7] = mix(h[7], fbits(a * 3.0f));
    h[7] = mix(h[7], dbits((double)a));
    /* h[12] collects results from both the double loop and the float loop. */
    if (a > -9.2e18f && a < 9.2e18f) h[12] = mix(h[12], lbits((s64)a));
    if (a >= 0 && a < 1.8e19f) h[12] = mix(h[12], lbits((s64)(u64)a));
    for (u32 j = 0; j < N(fvalues); j++) {
      float b = fvalues[j];
      h[8] = mix(h[8], fbits(a + b));
      h[8] = mix(h[8], fbits(a - b));
      h[8] = mix(h[8], fbits(a * b));
      h[8] = mix(h[8], fbits(a / b));
      h[9] = mix(h[9], (u32)(a < b) | (u32)(a == b) << 1 | (u32)(a > b) << 2);
    }
  }
  for (u32 i = 0; i < N(ivalues); i++) {
    s32 v = ivalues[i];
    h[10] = mix(h[10], dbits((double)v));
    h[10] = mix(h[10], fbits((float)v));
    h[10] = mix(h[10], dbits((double)(u32)v));
    h[10] = mix(h[10], fbits((float)(u32)v));
  }
  for (u32 i = 0; i < N(lvalues); i++) {
    s64 v = lvalues[i];
    h[13] = mix(h[13], dbits((double)v));
    h[13] = mix(h[13], fbits((float)v));
    h[13] = mix(h[13], dbits((double)(u64)v));
    h[13] = mix(h[13], fbits((float)(u64)v));
  }
  /* NaN from arithmetic: every ordered compare is false, != is true. */
  volatile double zero = 0.0;
  /* zero is volatile, so the division happens at run time and gives a computed NaN. */
  double nan = zero / zero;
  /* With NaN only != is true, so h[11] comes out as 0x8. */
  h[11] = (u32)(nan < 1.0) | (u32)(nan > 1.0) << 1 | (u32)(nan == nan) << 2 | (u32)(nan != nan) << 3 |
          (u32)(nan <= nan) << 4;
  /* Each line reads "f<k>: " followed by the word in hex, for example "f11: 00000008". */
  for (int k = 0; k < 14; k++) {
    put_str("f");
    put_dec(k);
    show(":", h[k]);
  }
  double sum = 0;
  /* The sum of 1/n^2 up to 2000 is about 1.6444342, just under pi^2/6; the decimal print below
     shows 1644434. */
  for (int n = 1; n <= 2000; n++) sum += 1.0 / ((double)n * n);
  show("basel", dbits(sum));
  /* Newton's steps for x = 2 go 1, 1.5, 1.41667 and so on; sixty rounds settle well before the
     loop ends. */
  show("sqrt2", dbits(newton_sqrt(2.0)));
  float fsum = 0;
  /* The float harmonic sum up to 500 is about 6.79 and builds up single-precision rounding. */
  for (int n = 1; n <= 500; n++) fsum += 1.0f / (float)n;
  show("harmonic", fbits(fsum));
  put_dec((s32)(sum * 1e6));
  put_char('\n');
  return 0;
}
