// Fields of a 32-bit PowerPC (Gekko) instruction word and the names used for
// it in comments and statistics. Every extraction is a shift and a mask of the
// raw word, so the same helpers serve discovery, emission and every family.
#pragma once

#include <cstdint>
#include <string>

namespace recomp {

constexpr uint32_t opcd(uint32_t w) { return w >> 26; }
// D: rD / rS / frD / frS / crbD / BO / TO, by instruction.
constexpr uint32_t field_d(uint32_t w) { return (w >> 21) & 31; }
// A: rA / frA / crbA / BI.
constexpr uint32_t field_a(uint32_t w) { return (w >> 16) & 31; }
// B: rB / frB / crbB / SH / NB.
constexpr uint32_t field_b(uint32_t w) { return (w >> 11) & 31; }
// C: frC / MB.
constexpr uint32_t field_c(uint32_t w) { return (w >> 6) & 31; }
// ME: mask end of rotates; also the 5-bit opcode of A-form floating point.
constexpr uint32_t field_me(uint32_t w) { return (w >> 1) & 31; }
constexpr uint32_t xo5(uint32_t w) { return (w >> 1) & 31; }
// 10-bit extended opcode (primary 4, 19, 31, 59, 63).
constexpr uint32_t xo(uint32_t w) { return (w >> 1) & 0x3FF; }
// 9-bit extended opcode of XO-form integer arithmetic.
constexpr uint32_t xo9(uint32_t w) { return (w >> 1) & 0x1FF; }
// 6-bit field of the indexed quantized forms under primary 4.
constexpr uint32_t xo6(uint32_t w) { return (w >> 1) & 0x3F; }
constexpr bool oe_bit(uint32_t w) { return (w & 0x400) != 0; }
constexpr bool rc_bit(uint32_t w) { return (w & 1) != 0; }
constexpr bool lk_bit(uint32_t w) { return (w & 1) != 0; }
constexpr bool aa_bit(uint32_t w) { return (w & 2) != 0; }
constexpr uint32_t crfd(uint32_t w) { return (w >> 23) & 7; }
constexpr uint32_t crfs(uint32_t w) { return (w >> 18) & 7; }
constexpr int32_t simm(uint32_t w) { return static_cast<int16_t>(w & 0xFFFF); }
constexpr uint32_t uimm(uint32_t w) { return w & 0xFFFF; }
// Displacement of b: bits 2-25 sign-extended from 26 bits.
constexpr uint32_t li_disp(uint32_t w) {
  return static_cast<uint32_t>(static_cast<int32_t>(w << 6) >> 6) & ~3u;
}
// Displacement of bc: low 16 bits sign-extended.
constexpr uint32_t bd_disp(uint32_t w) {
  return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(w & 0xFFFF))) & ~3u;
}
// SPR number; the two 5-bit halves are swapped in the encoding.
constexpr uint32_t spr(uint32_t w) { return ((w >> 16) & 31) | (((w >> 11) & 31) << 5); }
constexpr uint32_t bo(uint32_t w) { return field_d(w); }
constexpr uint32_t bi(uint32_t w) { return field_a(w); }
constexpr uint32_t sh(uint32_t w) { return field_b(w); }
constexpr uint32_t mb(uint32_t w) { return field_c(w); }
constexpr uint32_t me(uint32_t w) { return field_me(w); }
// CRM of mtcrf.
constexpr uint32_t crm(uint32_t w) { return (w >> 12) & 0xFF; }

// Quantized load/store, displacement forms (psq_l, psq_lu, psq_st, psq_stu).
constexpr uint32_t psq_w(uint32_t w) { return (w >> 15) & 1; }
constexpr uint32_t psq_i(uint32_t w) { return (w >> 12) & 7; }
constexpr int32_t psq_d(uint32_t w) { return static_cast<int32_t>(w << 20) >> 20; }
// Quantized load/store, indexed forms (psq_lx, psq_stx, psq_lux, psq_stux).
constexpr uint32_t psqx_w(uint32_t w) { return (w >> 10) & 1; }
constexpr uint32_t psqx_i(uint32_t w) { return (w >> 7) & 7; }

// Target of b (OPCD 18) or bc (OPCD 16) at `cia`; absolute when AA is set.
constexpr uint32_t branch_target(uint32_t w, uint32_t cia) {
  uint32_t base = aa_bit(w) ? 0u : cia;
  return base + (opcd(w) == 18 ? li_disp(w) : bd_disp(w));
}
// BO & 0x14 == 0x14: neither CTR nor the CR bit is consulted.
constexpr bool branch_always(uint32_t w) { return (w & 0x02800000u) == 0x02800000u; }

// Instruction-shape tests shared by discovery and emission.
constexpr bool is_bclr(uint32_t w) { return (w & 0xFC0007FEu) == 0x4C000020u; }
constexpr bool is_bcctr(uint32_t w) { return (w & 0xFC0007FEu) == 0x4C000420u; }

// Name of the word by its primary opcode alone: "lwz", "b", "op31", "op9", ...
const char* primary_mnemonic(uint32_t word);
// primary_mnemonic + "/" + XO for groups 4, 19, 31, 59, 63, else "/0".
std::string statistics_key(uint32_t word);

}  // namespace recomp
