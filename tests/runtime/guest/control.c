/* Control flow: switch statements, a jump table of absolute addresses (the
   form the recompiler recognises; GCC's own tables hold offsets, so programs
   are built with -fno-jump-tables), recursion, function pointers, indirect
   tail calls and counted loops. */
#include "guest.h"

__attribute__((noinline)) u32 classify(u32 v) {
  switch (v) {
    case 0: return 11;
    case 1: return 27;
    case 2: return v * 5;
    case 3: return 9;
    case 4: return 100;
    case 5: return 3;
    case 6: return v << 4;
    case 7: return 77;
    case 8: return 1;
    case 9: return 2;
    case 11: return 555;
    default: return v + 1000;
  }
}

/* A switch inside a loop whose cases fall through into each other. */
__attribute__((noinline)) u32 machine(const u8* program, int n) {
  u32 acc = 0;
  for (int i = 0; i < n; i++) {
    switch (program[i] & 7) {
      case 0: acc += 1; /* fall through */
      case 1: acc *= 3; break;
      case 2: acc ^= 0x55; /* fall through */
      case 3: acc -= 7; break;
      case 4: acc = (acc << 3) | (acc >> 29); break;
      case 5: acc += program[i]; /* fall through */
      case 6: acc ^= acc >> 5; break;
      default: acc = ~acc; break;
    }
  }
  return acc;
}

/* One bytecode step dispatched through a table of label addresses:
   cmplwi, lis/addi of the table, lwzx, mtctr, bctr. */
__attribute__((noinline)) u32 step(u32 op, u32 acc, u32 operand) {
  static void* const handlers[] = {&&op_add, &&op_xor, &&op_shift, &&op_not, &&op_mul, &&op_sub};
  if (op > 5) return acc - 1;
  goto *handlers[op];
op_add:
  return acc + operand;
op_xor:
  return acc ^ 0x9E3779B9u;
op_shift:
  return (acc << 5) | (acc >> 27);
op_not:
  return ~acc;
op_mul:
  return acc * 2654435761u;
op_sub:
  return operand - acc;
}

__attribute__((noinline)) u32 interpret(const u8* code, int n) {
  u32 acc = 1;
  for (int pc = 0; pc < n; pc++) acc = step(code[pc] % 7, acc, code[pc]);
  return acc;
}

__attribute__((noinline)) u32 fib(u32 n) { return n < 2 ? n : fib(n - 1) + fib(n - 2); }
__attribute__((noinline)) u32 ackermann(u32 m, u32 n) {
  if (m == 0) return n + 1;
  if (n == 0) return ackermann(m - 1, 1);
  return ackermann(m - 1, ackermann(m, n - 1));
}
__attribute__((noinline)) int is_odd(u32 n);
__attribute__((noinline)) int is_even(u32 n) { return n == 0 ? 1 : is_odd(n - 1); }
__attribute__((noinline)) int is_odd(u32 n) { return n == 0 ? 0 : is_even(n - 1); }

typedef u32 (*unary)(u32);
__attribute__((noinline)) u32 twice(u32 v) { return v * 2; }
__attribute__((noinline)) u32 square(u32 v) { return v * v; }
__attribute__((noinline)) u32 negate(u32 v) { return 0u - v; }
__attribute__((noinline)) u32 bump(u32 v) { return v + 0x101; }
unary operations[] = {twice, square, negate, bump};

/* Calls through a pointer in tail position (bctr without link). */
__attribute__((noinline)) u32 apply(unary f, u32 v) { return f(v + 1); }

typedef int (*compare_fn)(const void*, const void*);
__attribute__((noinline)) void insertion_sort(u32* a, int n, compare_fn less) {
  for (int i = 1; i < n; i++) {
    u32 v = a[i];
    int j = i - 1;
    while (j >= 0 && less(&v, &a[j]) < 0) {
      a[j + 1] = a[j];
      j--;
    }
    a[j + 1] = v;
  }
}
int ascending(const void* a, const void* b) { return *(const u32*)a < *(const u32*)b ? -1 : *(const u32*)a > *(const u32*)b; }
int descending(const void* a, const void* b) { return ascending(b, a); }

u8 program[64];
u32 numbers[40];

int test_main(void) {
  u32 h = 0;
  for (u32 v = 0; v < 16; v++) h = mix(h, classify(v));
  h = mix(h, classify(0xFFFFFFFFu));
  show("switch", h);

  u32 seed = 7;
  for (int i = 0; i < 64; i++) {
    seed = seed * 69069u + 1;
    program[i] = (u8)(seed >> 24);
  }
  show("machine", machine(program, 64));
  show("interpret", interpret(program, 64));
  show("fib", fib(22));
  show("ackermann", ackermann(2, 9));
  show("parity", (u32)is_even(101) | (u32)is_odd(77) << 1);

  h = 0;
  for (u32 i = 0; i < 20; i++) h = mix(h, apply(operations[i & 3], i * 1000));
  show("pointers", h);

  for (int i = 0; i < 40; i++) {
    seed = seed * 69069u + 1;
    numbers[i] = seed >> 8;
  }
  insertion_sort(numbers, 40, ascending);
  h = 0;
  for (int i = 0; i < 40; i++) h = mix(h, numbers[i]);
  show("ascending", h);
  insertion_sort(numbers, 40, descending);
  show("descending first", numbers[0]);
  show("descending last", numbers[39]);

  u32 count = 0;
  for (volatile int i = 0; i < 1000; i++) count += (u32)i & 3;
  show("loop", count);
  return 7;
}
