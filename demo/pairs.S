/* Lantern light as paired singles: two lanterns are one register pair,
   loaded and stored with quantized paired loads as plain floats (GQR0 = 0). */
  .text

/* float pair_dot(const float a[2], const float b[2]): a0*b0 + a1*b1. */
  .globl pair_dot
  .type pair_dot, @function
pair_dot:
  li r0, 0
  mtspr 912, r0
  psq_l f2, 0(r3), 0, 0
  psq_l f3, 0(r4), 0, 0
  ps_mul f0, f2, f3
  ps_sum0 f1, f0, f0, f0
  blr
  .size pair_dot, . - pair_dot

/* void pair_glow(float out[2], const float a[2], const float b[2], float k):
   out = a * k + b, both lanterns at once. */
  .globl pair_glow
  .type pair_glow, @function
pair_glow:
  li r0, 0
  mtspr 912, r0
  psq_l f2, 0(r4), 0, 0
  psq_l f3, 0(r5), 0, 0
  ps_madds0 f4, f2, f1, f3
  ps_merge10 f5, f4, f4
  ps_merge10 f4, f5, f5
  psq_st f4, 0(r3), 0, 0
  blr
  .size pair_glow, . - pair_glow

  .section .note.GNU-stack, "", @progbits
