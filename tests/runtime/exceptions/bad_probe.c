/* Programs the runtime must stop with one clear line: each run does one
   case, named by the two digits of the disc's maker code (the game id's
   last two characters, which the boot leaves at 0x80000004). */
#include "probe.h"
#include "os_context.h"


/* Low memory the console leaves to programs. */
#define FREE_CONTEXT ((struct OSContext*)0x80002000u)
#define NOWHERE 0x80001234u
#define OUTSIDE_RAM 0x7FFFF000u

static volatile u32 runs, kept_marker;
static u8 buffer[64] __attribute__((aligned(32)));

static void disc_read(void) {
  REG32(0xCC006008u) = 0xA8000000u;
  REG32(0xCC00600Cu) = 0;
  REG32(0xCC006010u) = sizeof buffer;
  REG32(0xCC006014u) = (u32)buffer & 0x3FFFFFFFu;
  REG32(0xCC006018u) = sizeof buffer;
  REG32(0xCC00601Cu) = 3;
}

static void wait_forever(void) {
  enable_interrupts();
  for (;;) safe_point();
}

static void rfi_nowhere(u32 vector, struct Frame* frame) {
  (void)vector;
  (void)frame;
  set_srr0(NOWHERE);
}

static void rfi_unmade_marker(u32 vector, struct Frame* frame) {
  (void)vector;
  (void)frame;
  set_srr0(0xFFFFFFF0u);
}

/* The first run keeps its marker; the second leaves by it again. */
static void rfi_used_marker(u32 vector, struct Frame* frame) {
  (void)vector;
  (void)frame;
  if (runs++ == 0) kept_marker = get_srr0();
  else set_srr0(kept_marker);
}

static void ignore(u32 vector, struct Frame* frame) {
  (void)vector;
  (void)frame;
}

__attribute__((used)) void returning_handler(void) { runs++; }

/* Each run starts a thread that asks for the next run at once; the threads
   it interrupts are never resumed. */
static u32 thread_stacks[300][128] __attribute__((aligned(16)));

__attribute__((used, noreturn)) void endless_thread(void) {
  for (;;) {
    request_decrementer();
    safe_point();
  }
}

static void start_another(u32 vector, struct Frame* frame) {
  (void)vector;
  u32 n = runs++ % 300;
  frame->r1 = (u32)&thread_stacks[n][124];
  set_srr0((u32)endless_thread);
  set_srr1(0xA032u);
}

static void load_fresh_context(u32 r1, u32 srr0) {
  struct OSContext* c = FREE_CONTEXT;
  u32* words = (u32*)c;
  for (u32 i = 0; i < sizeof *c / 4; i++) words[i] = 0;
  c->gpr[1] = r1;
  c->srr0 = srr0;
  c->srr1 = get_msr();
  OSLoadContext(c);
}

static void decrementer_case(Handler handler) {
  on_decrementer = handler;
  install_vector(0x900);
  request_decrementer();
  wait_forever();
}

static void run_case(u32 n) {
  switch (n) {
    case 0: decrementer_case(rfi_nowhere); break;
    case 1: decrementer_case(rfi_unmade_marker); break;
    case 2:
      on_decrementer = rfi_used_marker;
      install_vector(0x900);
      enable_interrupts();
      request_decrementer();
      safe_point();
      put_line("marker", kept_marker);
      flush_output();
      request_decrementer();
      wait_forever();
      break;
    case 3:
      request_decrementer(); /* nothing at 0x900 */
      wait_forever();
      break;
    case 4:
      PI_MASK = CAUSE_DI; /* nothing at 0x500 */
      DI_STATUS = DI_TCINT_MASK;
      disc_read();
      wait_forever();
      break;
    case 5:
      on_external = ignore;
      install_vector(0x500);
      VI_DI(0) = VI_ENABLE | VI_LINE_AT(1);
      PI_MASK = CAUSE_VI;
      wait_forever();
      break;
    case 6:
      on_external = ignore;
      install_vector(0x500);
      PI_MASK = CAUSE_DI;
      DI_STATUS = DI_TCINT_MASK;
      disc_read();
      wait_forever();
      break;
    case 7: {
      /* lis r4,hi; ori r4,r4,lo; mtctr r4; bctr to a function that returns */
      volatile u32* code = (volatile u32*)0x80000900u;
      u32 target = (u32)returning_handler;
      code[0] = 0x3C800000u | target >> 16;
      code[1] = 0x60840000u | (target & 0xFFFFu);
      code[2] = 0x7C8903A6u;
      code[3] = 0x4E800420u;
      request_decrementer();
      wait_forever();
      break;
    }
    case 8:
      *(volatile u32*)0x80000900u = 0xFC22182Au; /* fadd f1,f2,f3 */
      request_decrementer();
      wait_forever();
      break;
    case 9: decrementer_case(start_another); break;
    case 10: load_fresh_context(OUTSIDE_RAM, (u32)endless_thread); break;
    case 11:
      if (OSSaveContext(FREE_CONTEXT) == 0) {
        FREE_CONTEXT->gpr[1] = OUTSIDE_RAM;
        OSLoadContext(FREE_CONTEXT);
      }
      break;
    case 12: load_fresh_context((u32)&thread_stacks[0][124], NOWHERE); break;
    default: break;
  }
}

int test_main(void) {
  const volatile u8* id = (const volatile u8*)0x80000000u;
  u32 n = (u32)(id[4] - '0') * 10 + (u32)(id[5] - '0');
  run_case(n);
  put_line("not_stopped", n);
  return 0;
}
