/* Freestanding support of the guest test programs: the Linux PowerPC system
   calls write and exit (which the reference runtime provides as well),
   buffered output of text and numbers, the memory functions the compiler
   may call, and the entry point that runs test_main. */
#pragma once

typedef unsigned char u8;
typedef signed char s8;
typedef unsigned short u16;
typedef short s16;
typedef unsigned int u32;
typedef int s32;
typedef unsigned long long u64;
typedef long long s64;
typedef unsigned long size_t;

static inline long guest_syscall(long number, long a, long b, long c) {
  register long r0 __asm__("r0") = number;
  register long r3 __asm__("r3") = a;
  register long r4 __asm__("r4") = b;
  register long r5 __asm__("r5") = c;
  __asm__ volatile("sc"
                   : "+r"(r0), "+r"(r3), "+r"(r4), "+r"(r5)
                   :
                   : "memory", "cr0", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "ctr", "xer");
  return r3;
}

static char out_buffer[2048];
static u32 out_length;

static void flush_output(void) {
  if (out_length) guest_syscall(4, 1, (long)out_buffer, out_length);
  out_length = 0;
}

static void put_char(char c) {
  if (out_length == sizeof out_buffer) flush_output();
  out_buffer[out_length++] = c;
}

static void put_str(const char* s) {
  while (*s) put_char(*s++);
}

static void put_hex(u32 v) {
  for (int shift = 28; shift >= 0; shift -= 4) put_char("0123456789abcdef"[(v >> shift) & 15]);
}

static void put_dec(s32 v) {
  char digits[12];
  int n = 0;
  u32 u = v < 0 ? 0u - (u32)v : (u32)v;
  do {
    digits[n++] = (char)('0' + u % 10);
    u /= 10;
  } while (u);
  if (v < 0) put_char('-');
  while (n) put_char(digits[--n]);
}

/* "label value\n" with the value in hexadecimal. */
static void show(const char* label, u32 v) {
  put_str(label);
  put_char(' ');
  put_hex(v);
  put_char('\n');
}

static void show64(const char* label, u64 v) {
  put_str(label);
  put_char(' ');
  put_hex((u32)(v >> 32));
  put_hex((u32)v);
  put_char('\n');
}

/* Order-sensitive mixing of many results into one word. */
static u32 mix(u32 h, u32 v) { return (h ^ v) * 16777619u + (h >> 15); }

void* memcpy(void* dst, const void* src, size_t n) {
  u8* d = dst;
  const u8* s = src;
  while (n--) *d++ = *s++;
  return dst;
}

void* memset(void* dst, int c, size_t n) {
  u8* d = dst;
  while (n--) *d++ = (u8)c;
  return dst;
}

int test_main(void);

__attribute__((section(".text.entry"), noreturn, used)) void _start(void) {
  int status = test_main();
  flush_output();
  guest_syscall(1, status, 0, 0);
  for (;;) {
  }
}
