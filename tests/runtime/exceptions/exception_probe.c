/* Exceptions delivered to vector code the program copies into low memory:
   the registers at entry and after rfi, when a decrementer or external
   interrupt is taken and when it waits, the interrupts of the video, disc
   and serial interfaces, the vector's name patched into the copied code,
   and an installed system-call handler. Each case prints "name value" lines
   (value in hexadecimal). */
#include "probe.h"

struct AfterRecord {
  u32 msr, ctr, cr;
  u32 gpr[18];
};
void interrupted_loop(u32 msr, volatile u32* done, struct AfterRecord* after);
u32 sc_call(u32 r3, u32 r0, u32* r14_after);

/* FP, IR, DR and RI as at boot, with EE, ME, FE0, FE1 and PM. */
#define ENTRY_RUN_MSR 0xB936u

static volatile u32 dec_runs, ext_runs, other_runs, depth, max_depth, order;
static volatile u32 raise_again, nest;
static volatile u32 ext_vector, dec_vector, other_vector;
static volatile u32 vi_frames, di_runs, si_runs, di_seen, si_seen, di_word;
static u8 buffer[64] __attribute__((aligned(32)));

/* ---- Handlers ---------------------------------------------------------- */

static void count_decrementer(u32 vector, struct Frame* frame) {
  (void)frame;
  dec_vector = vector;
  if (++depth > max_depth) max_depth = depth;
  dec_runs++;
  order = order << 4 | 9;
  if (raise_again) {
    /* Another request while this one runs: with EE clear it waits for the
       rfi; with EE set it comes at the next safe point, inside this run. */
    raise_again = 0;
    u32 srr0 = get_srr0(), srr1 = get_srr1();
    request_decrementer();
    if (nest) enable_interrupts();
    for (u32 i = 0; i < 100; i++) safe_point();
    if (nest) disable_interrupts();
    set_srr0(srr0);
    set_srr1(srr1);
  }
  depth--;
}

/* Each device's cause is cleared where it is raised. */
static void on_device(u32 vector, struct Frame* frame) {
  (void)frame;
  ext_vector = vector;
  ext_runs++;
  order = order << 4 | 5;
  u32 cause = PI_CAUSE & PI_MASK;
  if (cause & CAUSE_VI) {
    for (u32 n = 0; n < 4; n++) {
      u32 reg = VI_DI(n);
      if (reg & VI_STATUS) {
        VI_DI(n) = reg & ~VI_STATUS;
        vi_frames++;
      }
    }
  }
  if (cause & CAUSE_DI) {
    u32 status = DI_STATUS;
    di_seen = status;
    if (status & DI_TCINT) {
      di_runs++;
      di_word = *(volatile u32*)(buffer + 0x1C);
    }
    DI_STATUS = status; /* a 1 clears an interrupt bit; the masks stay */
  }
  if (cause & CAUSE_SI) {
    u32 status = SI_COMCSR;
    si_seen = status;
    if (status & SI_TCINT) si_runs++;
    SI_COMCSR = status & (SI_TCINT | SI_TCINT_MASK);
  }
}

static void count_other(u32 vector, struct Frame* frame) {
  (void)frame;
  other_vector = vector;
  other_runs++;
}

/* ---- Registers at entry and after rfi ------------------------------------ */

static volatile u32 entry_done, entry_runs, entry_srr0, entry_srr1, entry_msr;
static u32 entry_seen[18];

/* Notes what it found and scribbles on r14..r31 for its rfi. */
static void entry_handler(u32 vector, struct Frame* frame) {
  (void)vector;
  entry_runs++;
  entry_srr0 = get_srr0();
  entry_srr1 = get_srr1();
  entry_msr = get_msr();
  for (u32 i = 0; i < 18; i++) {
    entry_seen[i] = frame->gpr[i];
    frame->gpr[i] = 0xDEAD0000u | i;
  }
  entry_done = 1;
}

static void put_registers(const char* prefix, const u32* gpr) {
  for (u32 i = 0; i < 18; i++) {
    put_str(prefix);
    put_dec((s32)(14 + i));
    put_char(' ');
    put_hex(gpr[i]);
    put_char('\n');
  }
}

static void registers_case(void) {
  static struct AfterRecord after;
  on_decrementer = entry_handler;
  request_decrementer(); /* waits: EE is clear */
  interrupted_loop(ENTRY_RUN_MSR, &entry_done, &after);
  on_decrementer = count_decrementer;
  put_line("entry_runs", entry_runs);
  put_line("entry_srr0", entry_srr0);
  put_line("entry_srr1", entry_srr1);
  put_line("entry_msr", entry_msr);
  put_registers("entry_r", entry_seen);
  put_line("after_msr", after.msr);
  put_line("after_ctr", after.ctr);
  put_line("after_cr", after.cr & 0x0FFFFFFFu); /* field 0 is the loop's */
  put_registers("after_r", after.gpr);
  put_line("msr_back", get_msr());
}

/* ---- When an interrupt is taken -------------------------------------------- */

static void wait_expired(void) {
  u32 start = get_tbl();
  while ((s32)get_dec() >= 0 && get_tbl() - start < 500 * TICKS_PER_MS) safe_point();
}

static void reset_counts(void) {
  dec_runs = ext_runs = other_runs = depth = max_depth = order = 0;
  vi_frames = di_runs = si_runs = di_seen = si_seen = di_word = 0;
}

static void pending_cases(void) {
  /* The counter runs out while EE is clear: nothing until EE is set. */
  reset_counts();
  set_dec(4050);
  wait_expired();
  spin_ms(3);
  put_line("held_while_ee_clear", dec_runs);
  enable_interrupts();
  wait_for(&dec_runs, 1, 500);
  spin_ms(3);
  put_line("taken_once_ee_set", dec_runs);
  disable_interrupts();
  set_dec(0x7FFFFFFFu);

  /* Three requests while EE is clear: one interrupt. */
  reset_counts();
  set_dec(405);
  wait_expired();
  set_dec(405);
  wait_expired();
  request_decrementer();
  enable_interrupts();
  wait_for(&dec_runs, 1, 500);
  spin_ms(5);
  put_line("requests_collapse", dec_runs);
  disable_interrupts();
  set_dec(0x7FFFFFFFu);

  /* mtdec -1 from a positive count requests at once: taken at the next
     safe point. From a negative count it requests nothing. */
  reset_counts();
  enable_interrupts();
  set_dec(0xFFFFFFFFu);
  safe_point();
  put_line("mtdec_minus_one_at_once", dec_runs);
  set_dec(0xFFFFFFFFu);
  safe_point();
  spin_ms(3);
  put_line("mtdec_from_negative", dec_runs);
  set_dec(0x7FFFFFFFu);

  /* A request raised inside the handler: with EE clear there, taken right
     after its rfi; with EE set there, inside it. Runs << 4 | deepest. */
  reset_counts();
  raise_again = 1;
  nest = 0;
  request_decrementer();
  safe_point();
  safe_point();
  put_line("handler_not_nested", dec_runs << 4 | max_depth);
  reset_counts();
  raise_again = 1;
  nest = 1;
  request_decrementer();
  safe_point();
  put_line("handler_nested_with_ee", dec_runs << 4 | max_depth);
  nest = 0;
  disable_interrupts();
  set_dec(0x7FFFFFFFu);

  /* Both pending when EE is set: the external interrupt first. */
  reset_counts();
  PI_MASK = CAUSE_SI;
  SI_COMCSR = SI_TCINT_MASK | SI_START;
  request_decrementer();
  enable_interrupts();
  wait_for(&dec_runs, 1, 500);
  put_line("external_then_decrementer", order);
  disable_interrupts();
  PI_MASK = 0;
  SI_COMCSR = SI_TCINT;
  set_dec(0x7FFFFFFFu);
}

/* ---- Devices ---------------------------------------------------------------- */

static void disc_read(void) {
  for (u32 i = 0; i < sizeof buffer; i++) buffer[i] = 0;
  REG32(0xCC006008u) = 0xA8000000u;
  REG32(0xCC00600Cu) = 0;
  REG32(0xCC006010u) = sizeof buffer;
  REG32(0xCC006014u) = (u32)buffer & 0x3FFFFFFFu;
  REG32(0xCC006018u) = sizeof buffer;
  REG32(0xCC00601Cu) = 3; /* start, DMA */
}

static void device_cases(void) {
  /* A disc transfer's interrupt masked in INTMR: the cause shows, no
     interrupt comes until the mask lets it through. */
  reset_counts();
  PI_MASK = 0;
  DI_STATUS = DI_TCINT | DI_TCINT_MASK;
  enable_interrupts();
  disc_read();
  spin_ms(5);
  put_line("di_masked_runs", di_runs);
  put_line("di_masked_cause", PI_CAUSE & CAUSE_DI);
  PI_MASK = CAUSE_DI;
  wait_for(&di_runs, 1, 500);
  put_line("di_unmasked_runs", di_runs);
  put_line("di_unmasked_status_seen", di_seen);
  put_line("di_unmasked_status_after", DI_STATUS);

  /* A read completes by its interrupt; the handler has the bytes. */
  reset_counts();
  disc_read();
  wait_for(&di_runs, 1, 500);
  put_line("di_read_runs", di_runs);
  put_line("di_read_word_in_handler", di_word);
  put_line("di_read_word_after", *(volatile u32*)(buffer + 0x1C));
  put_line("di_read_cause_after", PI_CAUSE & CAUSE_DI);
  PI_MASK = 0;

  /* A serial transfer's completion. */
  reset_counts();
  PI_MASK = CAUSE_SI;
  SI_COMCSR = SI_TCINT_MASK | SI_START;
  wait_for(&si_runs, 1, 500);
  put_line("si_runs", si_runs);
  put_line("si_status_seen", si_seen);
  put_line("si_status_after", SI_COMCSR);
  PI_MASK = 0;
  SI_COMCSR = SI_TCINT;

  /* Retraces counted by DI0's handler for 500 ms of time base. */
  reset_counts();
  VI_CONFIG = 1; /* enable, NTSC */
  VI_DI(0) = VI_ENABLE | VI_LINE_AT(200);
  PI_MASK = CAUSE_VI;
  u32 start = get_tbl();
  spin_ms(500);
  u32 ticks = get_tbl() - start;
  u32 frames = vi_frames;
  PI_MASK = 0;
  VI_DI(0) = 0;
  put_line("vi_frames", frames);
  put_line("vi_window_ticks", ticks);
  put_line("vi_cause_after", PI_CAUSE & CAUSE_VI);
  put_line("external_vector", ext_vector);
  disable_interrupts();
}

/* ---- The vector's name in the copied code ------------------------------- */

static void vector_cases(void) {
  reset_counts();
  enable_interrupts();
  request_decrementer();
  safe_point();
  put_line("decrementer_vector", dec_vector);
  /* The copy at 0x900 patched again: the runtime runs it as it is now. */
  *(volatile u32*)(0x80000900u + 4 * VECTOR_NAME_WORD) = 0x38600000u | 0x901u;
  __asm__ volatile("sync\n isync" ::: "memory");
  request_decrementer();
  safe_point();
  put_line("repatched_vector", other_vector);
  put_line("repatched_runs", other_runs << 4 | dec_runs);
  install_vector(0x900);
  disable_interrupts();
  set_dec(0x7FFFFFFFu);
}

/* ---- An installed system-call handler -------------------------------------- */

static volatile u32 sc_runs, sc_srr0, sc_srr1;

/* r3 = r3 * 3 + r0, and r14 = 0x4141 for the caller. */
static void answer_call(u32 vector, struct Frame* frame) {
  (void)vector;
  sc_runs++;
  sc_srr0 = get_srr0();
  sc_srr1 = get_srr1();
  frame->r3 = frame->r3 * 3 + frame->r0;
  frame->gpr[0] = 0x4141;
}

static void syscall_cases(void) {
  flush_output(); /* the services' write is the handler's while it is there */
  on_syscall = answer_call;
  install_vector(0xC00);
  u32 r14 = 0;
  u32 result = sc_call(5, 77, &r14);
  u32 write_taken = (u32)guest_syscall(4, 99, 0, 0);
  u32 msr = get_msr();
  remove_vector(0xC00);
  u32 write_back = (u32)guest_syscall(4, 99, 0, 0); /* EBADF from the runtime */
  put_line("sc_result", result);
  put_line("sc_r14", r14);
  put_line("sc_write_taken", write_taken);
  put_line("sc_srr0", sc_srr0);
  put_line("sc_srr1", sc_srr1);
  put_line("sc_msr", msr);
  put_line("sc_runs", sc_runs);
  put_line("sc_services_back", write_back);
}

int test_main(void) {
  on_external = on_device;
  on_decrementer = count_decrementer;
  on_other = count_other;
  install_vector(0x500);
  install_vector(0x900);
  registers_case();
  pending_cases();
  device_cases();
  vector_cases();
  syscall_cases();
  return 0;
}
